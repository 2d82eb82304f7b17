#pragma once
// The default locale set for one scope and given back when the scope ends, so a failed
// comparison cannot leave the next test in a foreign locale.
#include <QLocale>

namespace tavro::test {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(saved_); }

    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    const QLocale saved_; // the default before the constructor's body replaces it
};

} // namespace tavro::test
