/*
 * Runs the four view test classes one after another in a single QApplication and exits with 1 if
 * any of them reports a failure, otherwise 0.
 */
#include "view_tests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestMeasuredValuesPanel panel;
    TestPages pages;
    TestSkins skins;
    TestStatusLamp lamp;
    int failed = 0;
    for (QObject *test : {static_cast<QObject *>(&panel), static_cast<QObject *>(&pages),
                          static_cast<QObject *>(&skins), static_cast<QObject *>(&lamp)})
        failed += QTest::qExec(test, argc, argv);
    return failed == 0 ? 0 : 1;
}
