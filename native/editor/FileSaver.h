#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kibbo
{
/** The save dialog, behind a seam so tests can answer it. `launch` opens it asynchronously and
    later calls `onClose` on the message thread with the chosen file (or a default File when the
    user cancelled). */
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
    virtual void launch (const juce::File& suggested, std::function<void (const juce::File& chosen)> onClose) = 0;
};

/** The system's own dialog through juce::FileChooser. */
class SystemSaveDialog : public SaveDialog
{
public:
    void launch (const juce::File& suggested, std::function<void (const juce::File&)> onClose) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};

/** Saves bytes the page hands over through one save dialog at a time, and reports the outcome
    as a message for the page. Message thread only.

    While a dialog is open, another save is refused with a message and its bytes discarded. A
    dialog that closes is released by a task posted afterwards; only once that task has run can
    the next save open. Destroying the saver closes an open dialog without writing. */
class FileSaver
{
public:
    using DialogFactory = std::function<std::unique_ptr<SaveDialog>()>;
    using Reporter = std::function<void (const juce::String& message)>;

    FileSaver (Reporter report, DialogFactory makeDialog = {});
    ~FileSaver();

    /** Asks where to save `bytes`, suggesting `name` in the user's Documents folder. */
    void save (const juce::String& name, juce::MemoryBlock bytes);

    bool isDialogOpen() const noexcept { return dialog != nullptr; }

    /** A name from the page made safe as a file name in one folder (no separators, no "..").
        Empty stays empty. */
    static juce::String legalName (const juce::String& name);

private:
    Reporter report;
    DialogFactory makeDialog;
    std::unique_ptr<SaveDialog> dialog;   // the save in progress, or null
    JUCE_DECLARE_WEAK_REFERENCEABLE (FileSaver)
};
} // namespace kibbo
