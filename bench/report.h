#pragma once
// The benchmark's output: each figure on a line with its bound, and the worst of them at the end.
#include <QString>

namespace bench {

// One figure with its bound: relation is "<=", "<" or ">=".
void line(const char *name, double value, const char *unit, const char *relation, double bound);
// A figure that was not taken, and why.
void skipped(const char *name, const char *why);

// Each figure against its bound; the worst of them, as a share of its bound, ends the report.
class Report {
public:
    void figure(const char *name, double value, const char *unit, const char *relation, double bound);
    void skip(const char *name, const char *why);
    void worst() const;

private:
    double worstShare_ = 0;
    QString worst_;
    int skipped_ = 0;
};

} // namespace bench
