#include "common/FileWrite.h"

namespace kibbo
{
namespace
{
/** What reached the stream: the furthest byte written and whether anything was refused. */
struct WriteRecord
{
    juce::int64 extent = 0;
    bool failed = false;
};

/** A file stream that keeps its record after it is gone, so the caller can check the file
    against it once whoever owned the stream has closed it. */
class RecordedFileStream : public juce::OutputStream
{
public:
    RecordedFileStream (const juce::File& file, WriteRecord& r) : out (file), record (r)
    {
        record.failed = ! out.openedOk();
    }

    ~RecordedFileStream() override { flush(); }

    void flush() override
    {
        out.flush();
        record.failed = record.failed || out.getStatus().failed();
    }

    bool setPosition (juce::int64 position) override
    {
        const bool ok = out.setPosition (position);
        record.failed = record.failed || ! ok;
        return ok;
    }

    juce::int64 getPosition() override { return out.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const bool ok = out.write (data, numBytes);
        record.failed = record.failed || ! ok;
        record.extent = std::max (record.extent, out.getPosition());
        return ok;
    }

private:
    juce::FileOutputStream out;
    WriteRecord& record;
};
} // namespace

bool replaceFileWith (const juce::File& target,
                      const std::function<bool (std::unique_ptr<juce::OutputStream>)>& write,
                      const juce::File& temporaryFile)
{
    const auto temporary = temporaryFile == juce::File() ? juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile)
                                                         : juce::TemporaryFile (target, temporaryFile);
    WriteRecord record;

    if (! write (std::make_unique<RecordedFileStream> (temporary.getFile(), record)) || record.failed)
        return false;

    // A full disk or a file-size limit can end a write short without an error from the
    // stream; a short temporary file must never be moved over the real one.
    if (temporary.getFile().getSize() != record.extent)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool replaceFileContents (const juce::File& target, const void* bytes, size_t numBytes, const juce::File& temporaryFile)
{
    return replaceFileWith (
        target, [&] (std::unique_ptr<juce::OutputStream> out) { return out->write (bytes, numBytes); }, temporaryFile);
}
} // namespace kibbo
