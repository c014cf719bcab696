// What a save recorded and the text the user is told at its end, without a window: one table of
// outcomes and the exact "Process Completed" text each gives. The saves driven through the window
// (SaveObjectsTest) show that the engine records these outcomes.
#include "export/ExportOutcome.h"
#include "ui/SaveReport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Build = std::function<void(ExportOutcome&)>;

// An object written whole: rows written and its walk at its end.
void Whole(ExportOutcome& o, const char* database, const char* name, ObjectKind kind = OBJKIND_TABLE, int rows = 3)
{
    // Each Written call between BeginObject and EndObject counts one row against the open object,
    // so the default of rows gives three. With rows of 0 the state test below still expects
    // Complete, since only the walk reaching its end matters.
    o.BeginObject(QString::fromUtf8(database), QString::fromUtf8(name), kind);
    for (int r = 0; r < rows; ++r)
        o.Written();
    // Passing true says the walk reached its end. A failure or refusal recorded before this call
    // still keeps the object from being whole, as the later cases show.
    o.EndObject(true);
}

// An object whose walk a stop cut short after rows rows.
void Cut(ExportOutcome& o, const char* database, const char* name, int rows, ObjectKind kind = OBJKIND_TABLE)
{
    // The recording is the same as in Whole, except for the false passed to EndObject below.
    o.BeginObject(QString::fromUtf8(database), QString::fromUtf8(name), kind);
    for (int r = 0; r < rows; ++r)
        o.Written();
    // False marks the walk as cut short. With rows above 0 the report says "stopped after N rows"
    // and the state is Partial; with 0 rows it says "not begun" and the state is NotSaved.
    o.EndObject(false);
}

// Each field plays one part: what names the case in failure traces, build records the outcome,
// stopped is passed to SaveCompletionText as whether the user stopped the save, and text is the
// exact message expected.
struct Case {
    const char* what;
    Build build;
    bool stopped;
    const char* text;
};

TEST(SaveReport, EachOutcomeGivesItsCompletionText)
{
    // The texts fix the report's layout. The first line picks between success, stopped, done but
    // incomplete, and failed. A "Not saved whole" list comes before a "Saved whole" list, each
    // entry reads "database: kind name", and each list keeps the order the objects were recorded
    // in.
    const Case cases[] = {
        {"every object whole", [](ExportOutcome& o) {
             Whole(o, "alpha.db", "people");
             Whole(o, "alpha.db", "adults", OBJKIND_VIEW, 1);
         },
         false, "saving done successfully..."},
        // A stop between two objects leaves each begun object whole, yet the save is not done.
        {"stopped between objects", [](ExportOutcome& o) { Whole(o, "alpha.db", "people"); }, true,
         "Saving was stopped.\n\nSaved whole:\n  alpha.db: table people"},
        {"stopped at an object with rows, the rest not begun",
         [](ExportOutcome& o) {
             // The stop came inside bulk after 1200 rows, so bulk reads "stopped after 1200 rows"
             // while the two objects cut at 0 rows read "not begun". Notes, saved first, still
             // appears last, under "Saved whole".
             Whole(o, "alpha.db", "notes");
             Cut(o, "alpha.db", "bulk", 1200);
             Cut(o, "alpha.db", "adults", 0, OBJKIND_VIEW);
             Cut(o, "beta.db", "items", 0);
         },
         true,
         "Saving was stopped.\n\nNot saved whole:\n  alpha.db: table bulk - stopped after 1200 rows\n"
         "  alpha.db: view adults - not begun\n  beta.db: table items - not begun\n\n"
         "Saved whole:\n  alpha.db: table notes"},
        {"stopped after one row", [](ExportOutcome& o) { Cut(o, "a.db", "t", 1); }, true,
         "Saving was stopped.\n\nNot saved whole:\n  a.db: table t - stopped after 1 row"},
        {"a walk cut short with no stop", [](ExportOutcome& o) { Cut(o, "a.db", "t", 5); }, false,
         "Saving done, but not everything was saved whole.\n\nNot saved whole:\n  a.db: table t - not written to "
         "its end"},
        {"rows refused, the save goes on",
         [](ExportOutcome& o) {
             // Refused counts a row of the open object that was not written and returns the
             // running count, 1 then 2 here. The report shows that count with only the first
             // reason, and with no stop the first line is "Saving done, but...".
             o.BeginObject("checked.db", "amounts", OBJKIND_TABLE);
             o.Written();
             EXPECT_EQ(o.Refused("CHECK constraint failed: amount > 0"), 1);
             o.Written();
             EXPECT_EQ(o.Refused("a later reason is not the one shown"), 2);
             o.EndObject(true);
             Whole(o, "checked.db", "plain");
         },
         false,
         "Saving done, but not everything was saved whole.\n\nNot saved whole:\n"
         "  checked.db: table amounts - 2 rows not written: CHECK constraint failed: amount > 0\n\n"
         "Saved whole:\n  checked.db: table plain"},
        // Refused rows are named before a stop that came later in the same object.
        {"one row refused, then stopped",
         [](ExportOutcome& o) {
             // With a refused row and a stop in the same object, the refusal line replaces
             // "stopped after 1 row", even though one row was written.
             o.BeginObject("a.db", "t", OBJKIND_TABLE);
             o.Written();
             o.Refused("UNIQUE constraint failed: t.id");
             o.EndObject(false);
         },
         true, "Saving was stopped.\n\nNot saved whole:\n  a.db: table t - 1 row not written: UNIQUE constraint failed: t.id"},
        // An object of its own failed (its definition or file could not be made); the next is saved.
        {"an object failed, the save went on",
         [](ExportOutcome& o) {
             // ObjectFailed keeps only the first failure of the open object. The report shows its
             // action, the last part of its path (checked.db rather than the whole path) and its
             // reason, and the object is not whole even though EndObject gets true.
             o.BeginObject("checked.db", "other_y", OBJKIND_INDEX);
             o.ObjectFailed("Could not create the definition in", "/out/checked.db/checked.db",
                            "no such table: main.other");
             o.ObjectFailed("Could not write", "/out/second", "a second failure is not the one shown");
             o.EndObject(true);
             Whole(o, "checked.db", "plain");
         },
         false,
         "Saving done, but not everything was saved whole.\n\nNot saved whole:\n"
         "  checked.db: index other_y - Could not create the definition in checked.db: no such table: main.other\n\n"
         "Saved whole:\n  checked.db: table plain"},
        {"a database file gone: its objects not saved, with the reason alone",
         [](ExportOutcome& o) {
             // NotSaved records an object without BeginObject, and its line shows the given reason
             // with no action or file.
             o.NotSaved("alpha.db", "notes", OBJKIND_TABLE, "its database file could not be opened");
             Whole(o, "beta.db", "items");
         },
         false,
         "Saving done, but not everything was saved whole.\n\nNot saved whole:\n"
         "  alpha.db: table notes - its database file could not be opened\n\nSaved whole:\n  beta.db: table items"},
        {"failed at an object: the file in full, the object's reason with the file's name",
         [](ExportOutcome& o) {
             // SaveFailed ends the whole save. The first line gives the action, full path and
             // reason, while the open object's line gives only the path's file name and is
             // followed by "and every checked object after it".
             Whole(o, "alpha.db", "notes");
             o.BeginObject("alpha.db", "people", OBJKIND_TABLE);
             o.Written();
             o.SaveFailed("alpha.db", "Could not write", "/out/alpha/people.csv", "No space left on device");
             // This second SaveFailed is ignored; only the first failure reaches the text.
             o.SaveFailed("alpha.db", "Could not write", "/out/alpha/later.csv", "only the first failure counts");
             o.EndObject(true); // a walk that ends after the failure is not whole
         },
         false,
         "Saving failed and was stopped:\nCould not write /out/alpha/people.csv:\nNo space left on device\n\n"
         "Not saved whole:\n  alpha.db: table people - Could not write people.csv: No space left on device\n"
         "  and every checked object after it\n\nSaved whole:\n  alpha.db: table notes"},
        {"failed before any object", [](ExportOutcome& o) {
             // With no object recorded, the list holds only "every checked object".
             o.SaveFailed("alpha.db", "Could not create the folder", "/out/alpha", "Read-only file system");
         },
         false,
         "Saving failed and was stopped:\nCould not create the folder /out/alpha:\nRead-only file system\n\n"
         "Not saved whole:\n  every checked object"},
        // A failure outranks a stop in the first line.
        {"failed and stopped", [](ExportOutcome& o) {
             // Stopped is true here, yet the first line is the failure's. A trigger prints as
             // "trigger".
             o.BeginObject("a.db", "t", OBJKIND_TRIGGER);
             o.SaveFailed("a.db", "Could not write", "/o/t.csv", "Input/output error");
             o.EndObject(false);
         },
         true,
         "Saving failed and was stopped:\nCould not write /o/t.csv:\nInput/output error\n\n"
         "Not saved whole:\n  a.db: trigger t - Could not write t.csv: Input/output error\n"
         "  and every checked object after it"},
        {"several databases, every kind, in the order saved",
         [](ExportOutcome& o) {
             Whole(o, "alpha.db", "people");
             Whole(o, "alpha.db", "adults", OBJKIND_VIEW);
             // An index cut at 0 rows is listed as not begun even though the objects after it were
             // saved whole. Because stopped is true, the first line is "Saving was stopped."
             Cut(o, "alpha.db", "people_city", 0, OBJKIND_INDEX);
             Whole(o, "beta.db", "items");
             Whole(o, "beta.db", "items_ins", OBJKIND_TRIGGER, 1);
         },
         true,
         "Saving was stopped.\n\nNot saved whole:\n  alpha.db: index people_city - not begun\n\n"
         "Saved whole:\n  alpha.db: table people\n  alpha.db: view adults\n  beta.db: table items\n"
         "  beta.db: trigger items_ins"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds c.what to any failure message in this iteration, so a wrong text names
        // its case.
        SCOPED_TRACE(c.what);
        ExportOutcome outcome;
        c.build(outcome);
        EXPECT_EQ(ui::SaveCompletionText(outcome, c.stopped).toStdString(), c.text);
        // A new save begins with nothing recorded.
        outcome.Clear();
        // After Clear the same outcome reports success with stopped false, so nothing from the
        // case survives.
        EXPECT_EQ(ui::SaveCompletionText(outcome, false), QStringLiteral("saving done successfully..."));
    }
}

TEST(SaveReport, TheFailureThatEndsASaveNamesItsObjectWhenThereIsOne)
{
    // Failure is filled in order as database, object, kind, an action, a path and a reason. The
    // message puts the action and full path on one line and the reason on the next.
    struct FailureCase {
        const char* what;
        ExportOutcome::Failure failure;
        const char* text;
    };
    // With an empty object name the first line names only the database; otherwise it names the
    // kind, the quoted object and the database.
    const FailureCase cases[] = {
        {"at a table",
         {"fill.db", "people", OBJKIND_TABLE, "Could not write", "/out/fill/people.csv", "No space left on device"},
         "Saving stopped at table \"people\" of fill.db.\nCould not write /out/fill/people.csv:\nNo space left on device"},
        {"at a view", {"a.db", "adults", OBJKIND_VIEW, "Could not write", "/o/adults.pdf", "Disk quota exceeded"},
         "Saving stopped at view \"adults\" of a.db.\nCould not write /o/adults.pdf:\nDisk quota exceeded"},
        {"between objects",
         {"fill.db", "", OBJKIND_OTHER, "Could not create the folder", "/out/fill", "Read-only file system"},
         "Saving stopped at fill.db.\nCould not create the folder /out/fill:\nRead-only file system"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ui::SaveFailureMessage(c.failure).toStdString(), c.text);
    }
}

// What the report is made from: an object's state, and which failure is kept.
TEST(ExportOutcome, AnObjectIsWholeOnlyWalkedToItsEndWithNothingRefusedOrFailed)
{
    using State = ExportOutcome::State;
    // State is the expected GetState of the one object recorded, and allComplete is the expected
    // AllComplete of the whole outcome.
    struct StateCase {
        const char* what;
        Build build;
        State state;
        bool allComplete;
    };
    // The states split this way: Complete needs a walk to its end with nothing refused or failed.
    // Anything short of that is Partial if at least one row was written and NotSaved if none was,
    // so an object with every row refused counts as NotSaved.
    const StateCase cases[] = {
        {"walked to its end", [](ExportOutcome& o) { Whole(o, "a.db", "t"); }, State::Complete, true},
        {"walked, nothing to write", [](ExportOutcome& o) { Whole(o, "a.db", "t", OBJKIND_TABLE, 0); },
         State::Complete, true},
        {"cut short after rows", [](ExportOutcome& o) { Cut(o, "a.db", "t", 2); }, State::Partial, false},
        {"cut short before a row", [](ExportOutcome& o) { Cut(o, "a.db", "t", 0); }, State::NotSaved, false},
        {"a row refused",
         [](ExportOutcome& o) {
             o.BeginObject("a.db", "t", OBJKIND_TABLE);
             o.Written();
             o.Refused("no");
             o.EndObject(true);
         },
         State::Partial, false},
        {"every row refused",
         [](ExportOutcome& o) {
             o.BeginObject("a.db", "t", OBJKIND_TABLE);
             o.Refused("no");
             o.EndObject(true);
         },
         State::NotSaved, false},
        {"its own failure after rows",
         [](ExportOutcome& o) {
             o.BeginObject("a.db", "t", OBJKIND_TABLE);
             o.Written();
             o.ObjectFailed("Could not write", "/o/t.csv", "EIO");
             o.EndObject(true);
         },
         State::Partial, false},
        {"not saved at all", [](ExportOutcome& o) { o.NotSaved("a.db", "t", OBJKIND_TABLE, "gone"); },
         State::NotSaved, false},
        {"the save's failure while it was written",
         [](ExportOutcome& o) {
             o.BeginObject("a.db", "t", OBJKIND_TABLE);
             o.Written();
             o.SaveFailed("a.db", "Could not write", "/o/t.csv", "ENOSPC");
             o.EndObject(true);
         },
         State::Partial, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportOutcome outcome;
        c.build(outcome);
        // Each build records exactly one object, so Objects()[0] is the one being judged.
        ASSERT_EQ(outcome.Objects().size(), 1u);
        EXPECT_EQ(outcome.Objects()[0].GetState(), c.state);
        // With one object, AllComplete is true only when that object is Complete.
        EXPECT_EQ(outcome.AllComplete(), c.allComplete);
    }
}

TEST(ExportOutcome, TheFirstFailureCountsAndTheSavesFailureIsAlsoTheObjects)
{
    ExportOutcome outcome;
    // Outside an object nothing is counted against one.
    outcome.Written();
    EXPECT_EQ(outcome.Refused("no object"), 0);
    outcome.ObjectFailed("Could not write", "/o/x", "no object");
    // ObjectFailed with no open object adds no object and, unlike SaveFailed, does not end the
    // save.
    EXPECT_TRUE(outcome.Objects().empty());
    EXPECT_FALSE(outcome.Ended());

    outcome.BeginObject("a.db", "t", OBJKIND_TABLE);
    // The object's own failure comes first and is kept on the object. CurrentFailed reports it
    // while the object is still open.
    outcome.ObjectFailed("Could not create the table in", "/o/a.db", "first");
    EXPECT_TRUE(outcome.CurrentFailed());
    // A save failure while t is open copies t's database, name and kind into the save's failure,
    // as the checks below show.
    outcome.SaveFailed("a.db", "Could not write", "/o/a.db", "the save's");
    outcome.EndObject(true);
    // Once the save has ended, this later failure from another database changes nothing:
    // SaveFailure still holds "the save's".
    outcome.SaveFailed("b.db", "Could not write", "/o/b.db", "later");
    ASSERT_TRUE(outcome.Ended());
    // The save's failure carries the object it came at; the object keeps its own, earlier one.
    const ExportOutcome::Failure& fatal = *outcome.SaveFailure();
    EXPECT_EQ(fatal.database, "a.db");
    EXPECT_EQ(fatal.object, "t");
    EXPECT_EQ(fatal.kind, OBJKIND_TABLE);
    EXPECT_EQ(fatal.reason, "the save's");
    EXPECT_EQ(outcome.Objects()[0].failure->reason, "first");
    // Walked stays false even though EndObject got true, since the save had already failed when
    // that walk ended.
    EXPECT_FALSE(outcome.Objects()[0].walked);

    // Messages about one folder come once per kind, and again after a new save begins.
    EXPECT_TRUE(outcome.FirstMessage("read-only", "/o"));
    EXPECT_FALSE(outcome.FirstMessage("read-only", "/o"));
    EXPECT_TRUE(outcome.FirstMessage("full", "/o"));
    EXPECT_TRUE(outcome.FirstMessage("read-only", "/p"));
    // Clear forgets that the save ended, the recorded objects and the messages already shown, so a
    // new save starts as if from a fresh ExportOutcome.
    outcome.Clear();
    EXPECT_FALSE(outcome.Ended());
    EXPECT_TRUE(outcome.Objects().empty());
    EXPECT_TRUE(outcome.FirstMessage("read-only", "/o"));
}

} // namespace
