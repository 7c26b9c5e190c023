/*
 * Drives the saver through a hand-operated dialog and checks the file on disk and the messages
 * reported. A save launches a ScriptedDialog; the test then plays the user by calling the stored
 * close callback with a file, or with an empty one to cancel. The saver destroys its dialogs
 * itself, so what the tests inspect lives in a shared record that outlives them. A closed dialog
 * is released later by a posted task, so a test must pump messages before it can save again.
 */
#include <gtest/gtest.h>

#include "editor/FileSaver.h"
#include "support/MessagePump.h"

using kibbo::FileSaver;

namespace
{
/** A save dialog the test answers by hand. */
struct ScriptedDialog : kibbo::SaveDialog
{
    struct Shared
    {
        int launches = 0;
        juce::File suggested;
        std::function<void (const juce::File&)> close;
    };

    explicit ScriptedDialog (std::shared_ptr<Shared> s) : shared (std::move (s)) {}
    // Clearing the callback lets a test see that the dialog is gone. Successive dialogs share one
    // record, so the old one must be destroyed before the next launches, or this would wipe the
    // new callback.
    ~ScriptedDialog() override { shared->close = nullptr; }

    void launch (const juce::File& suggested, std::function<void (const juce::File&)> onClose) override
    {
        ++shared->launches;
        shared->suggested = suggested;
        shared->close = std::move (onClose);
    }

    std::shared_ptr<Shared> shared;
};

struct SaverFixture : ::testing::Test
{
    std::shared_ptr<ScriptedDialog::Shared> dialog = std::make_shared<ScriptedDialog::Shared>();
    juce::StringArray messages;
    juce::TemporaryFile target { ".txt" };
    // Declared last so that it is destroyed first: its callbacks reach messages and dialog through
    // the fixture.
    FileSaver saver { [this] (const juce::String& m) { messages.add (m); },
                      [this] { return std::make_unique<ScriptedDialog> (dialog); } };

    static juce::MemoryBlock bytes (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

    void closeWith (const juce::File& chosen)
    {
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_TRUE (dialog->close != nullptr);
        // Called through a copy, because destroying the dialog during the call would null the
        // stored function while it runs.
        auto close = dialog->close;
        close (chosen);
    }
};
} // namespace

TEST_F (SaverFixture, WritesTheChosenFileAndReportsIt)
{
    saver.save ("take.wav", bytes ("RIFF data"));
    EXPECT_EQ (dialog->launches, 1);
    EXPECT_EQ (dialog->suggested, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("take.wav"));

    closeWith (target.getFile());
    EXPECT_EQ (target.getFile().loadFileAsString(), "RIFF data");
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("已保存到本机。")));
}

TEST_F (SaverFixture, OneDialogAtATimeUntilTheResetTaskHasRun)
{
    saver.save ("a.txt", bytes ("first"));
    saver.save ("b.txt", bytes ("second"));
    EXPECT_EQ (dialog->launches, 1);
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("请先完成当前的保存操作。")));
    EXPECT_TRUE (saver.isDialogOpen());

    messages.clear();
    closeWith (juce::File());   // cancelled: no message
    EXPECT_TRUE (messages.isEmpty());

    saver.save ("c.txt", bytes ("third"));
    EXPECT_EQ (dialog->launches, 1) << "the dialog is released only by the posted task";
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("请先完成当前的保存操作。")));

    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([this] { return ! saver.isDialogOpen(); }));
    messages.clear();
    saver.save ("d.txt", bytes ("fourth"));
    EXPECT_EQ (dialog->launches, 2);
    closeWith (target.getFile());
    EXPECT_EQ (target.getFile().loadFileAsString(), "fourth");
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("已保存到本机。")));
}

TEST_F (SaverFixture, AFileThatCannotBeWrittenIsReportedAndAnEmptyExportRemovesTheFile)
{
    saver.save ("x.txt", bytes ("data"));
    // Linux's proc file system accepts no new directories, even from root, so the write fails
    // whoever runs the test.
    closeWith (juce::File ("/proc/kibbo-cannot-write-here/x.txt"));
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("保存失败，请选择可写入的位置。")));
    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([this] { return ! saver.isDialogOpen(); }));

    messages.clear();
    // Without existing content, the check that the file is gone would pass even if nothing had
    // been removed.
    target.getFile().replaceWithText ("old content");
    saver.save ("empty.txt", {});
    closeWith (target.getFile());
    EXPECT_FALSE (target.getFile().exists());
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("已保存到本机。")));
}

TEST (FileSaverLifetime, ClosingTheEditorDropsTheOpenDialogUnwritten)
{
    auto dialog = std::make_shared<ScriptedDialog::Shared>();
    juce::StringArray messages;
    juce::TemporaryFile target;
    {
        // The inner scope ends the saver while its dialog is still open; the record and messages
        // sit outside it to be inspected afterwards.
        FileSaver saver ([&] (const juce::String& m) { messages.add (m); }, [&] { return std::make_unique<ScriptedDialog> (dialog); });
        saver.save ("late.txt", juce::MemoryBlock ("late", 4));
    }
    EXPECT_EQ (dialog->close, nullptr) << "the dialog went with the saver";
    EXPECT_FALSE (target.getFile().exists());
    EXPECT_TRUE (messages.isEmpty());
}

TEST (FileSaverNames, NamesFromThePageStayInsideTheChosenFolder)
{
    struct Case { juce::String in, out; };
    // Separators are dropped, not replaced, so "../../etc/passwd" joins into the single name
    // "....etcpasswd", whose dots no longer climb folders. A bare "." or ".." would still name a
    // folder and becomes empty.
    const Case cases[] = {
        { "notes.txt", "notes.txt" },
        { "../../etc/passwd", "....etcpasswd" },
        { "/absolute/name.wav", "absolutename.wav" },
        { "a\\\\b:c*?.txt", "abc.txt" },
        { "..", "" },
        { ".", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileSaver::legalName (c.in), c.out) << c.in;
}
