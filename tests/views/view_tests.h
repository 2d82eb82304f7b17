/*
 * Declares the view test classes. QtTest runs every private slot of each class as a test, and a
 * slot whose name ends in _data supplies rows to the slot of the same name without that suffix.
 */
#pragma once
// The view tests share one executable; each class is run in turn by tst_views_main.cpp.
#include <QObject>

class TestMeasuredValuesPanel : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test of this class; cleanupTestCase runs once after its last
    // test.
    void initTestCase();
    void cleanupTestCase();
    void fields_data();
    void fields();
    void captionsStandLeftOfTheirFields();
    void objectNamesAreUnique();
    void allOnesShowsNoInformationEverywhere();
    void onlyLowRegisterAllOnesIsANumber();
    void eachValueGoesToItsOwnFieldInItsOwnStyle();
    void shortDataDoesNotReadPastIt_data();
    void shortDataDoesNotReadPastIt();
    void clearKeepsZeroSequence();
    void fitsBesideTheConnectionColumn();
    void fieldOutsideRangeIsNull();
};

class TestPages : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void pageCaptions_data();
    void pageCaptions();
    void portSelectors_data();
    void portSelectors();
    void speedSelectors_data();
    void speedSelectors();
    void pagesFitTheWindow();
    // Runs once after the last test of TestPages, which has no matching initTestCase.
    void cleanupTestCase();
};

class TestSkins : public QObject {
    Q_OBJECT
private slots:
    void namesInOrder();
    void eachSkinIsApplied_data();
    void eachSkinIsApplied();
    void skinsDiffer();
    void unknownNameChangesNothing();
    void checkAndRadioBoxesShowBothStates_data();
    void checkAndRadioBoxesShowBothStates();
    void valueFieldLooksLikeALineEdit_data();
    void valueFieldLooksLikeALineEdit();
};

class TestStatusLamp : public QObject {
    Q_OBJECT
private slots:
    // This class's only test.
    void drawsItsColourOnlyWhenLit();
};
