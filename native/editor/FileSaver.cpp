/*
 * Asks the user for a place and writes the given bytes there. The dialog pointer doubles as the
 * busy flag: save sets it, and a task posted after the dialog's answer clears it.
 */
#include "editor/FileSaver.h"

#include "common/FileWrite.h"

namespace kibbo
{
void SystemSaveDialog::launch (const juce::File& suggested, std::function<void (const juce::File&)> onClose)
{
    // Kept as a member because launchAsync returns at once and the chooser must live until it is
    // answered.
    chooser = std::make_unique<juce::FileChooser> (juce::String::fromUTF8 ("保存到本机"), suggested, juce::String(), true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [onClose = std::move (onClose)] (const juce::FileChooser& c) { onClose (c.getResult()); });
}

FileSaver::FileSaver (Reporter r, DialogFactory factory)
    : report (std::move (r)),
      makeDialog (factory != nullptr ? std::move (factory) : [] { return std::make_unique<SystemSaveDialog>(); })
{
}

FileSaver::~FileSaver() = default;

juce::String FileSaver::legalName (const juce::String& name)
{
    // createLegalFileName removes separators and the other characters file names cannot hold;
    // names made only of dots would still mean "this folder" or "the folder above".
    auto legal = juce::File::createLegalFileName (name);
    // Also true for an empty name, which stays empty. A name like ".." would otherwise make
    // getChildFile step out of the folder.
    if (legal.containsOnly ("."))
        return {};
    return legal;
}

void FileSaver::save (const juce::String& name, juce::MemoryBlock bytes)
{
    if (dialog != nullptr)
    {
        report (juce::String::fromUTF8 ("请先完成当前的保存操作。"));
        return;
    }

    const auto suggested = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
    dialog = makeDialog();

    // The answer may come after the saver is gone, so it is reached through a weak reference and
    // nothing is written then.
    dialog->launch (suggested, [weak = juce::WeakReference<FileSaver> (this), data = std::move (bytes)] (const juce::File& chosen) {
        auto* self = weak.get();
        if (self == nullptr)
            return;

        // A default File means the user cancelled: nothing is written or reported.
        if (chosen != juce::File())
        {
            // An empty export replaces the chosen file with nothing: the framework removes it.
            const bool written = data.getSize() == 0 ? chosen.replaceWithData (nullptr, 0)
                                                     : replaceFileContents (chosen, data.getData(), data.getSize());
            self->report (written ? juce::String::fromUTF8 ("已保存到本机。") : juce::String::fromUTF8 ("保存失败，请选择可写入的位置。"));
        }

        // This code runs inside the dialog's own callback, so destroying the dialog here would
        // destroy the function being executed.
        juce::MessageManager::callAsync ([weak] {
            if (auto* saver = weak.get())
                saver->dialog.reset();
        });
    });
}
} // namespace kibbo
