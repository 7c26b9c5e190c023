// How the editor's parts end and fail: the collection worker's bounded close, the per-user lock
// files, and an editor whose loopback connection cannot be opened.
#include <gtest/gtest.h>

#include "common/UserLock.h"
#include "editor/CollectionWorker.h"
#include "editor/KibboEditor.h"
#include "processor/KibboProcessor.h"
#include "support/MessagePump.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

TEST (CollectionWorker, CloseWaitsItsBoundThenLetsTheRunningJobFinishUnharmed)
{
    std::atomic<bool> release { false }, finished { false }, queuedRan { false };

    auto worker = std::make_unique<kibbo::CollectionWorker>();
    worker->add ([&] {
        while (! release)
            juce::Thread::sleep (1);
        finished = true;   // stands for the rest of a file being written
    });
    worker->add ([&] { queuedRan = true; });
    juce::Thread::sleep (20);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (worker->close (200));
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (closeMs, 1000.0) << "the close waited past its bound";
    worker.reset();

    release = true;
    EXPECT_TRUE (kibbo::test::pumpMessagesUntil ([&] { return finished.load(); }, 2000)) << "the running job was cut off";
    EXPECT_FALSE (queuedRan) << "a job that had not started ran after the close";
}

TEST (CollectionWorker, AnIdleWorkerClosesAtOnce)
{
    kibbo::CollectionWorker worker;
    std::atomic<bool> ran { false };
    worker.add ([&] { ran = true; });
    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([&] { return ran.load(); }, 2000));
    EXPECT_TRUE (worker.close (kibbo::CollectionWorker::closeWaitMs));
}

TEST (UserLock, LivesInAPrivateFolderAndExcludesOtherHolders)
{
    juce::TemporaryFile home;
    const auto folder = home.getFile().getChildFile ("locks");

    kibbo::UserLock first ("KibboGamesLibrary-1f", folder), second ("KibboGamesLibrary-1f", folder);
    ASSERT_TRUE (first.enter (100));
    EXPECT_FALSE (second.enter (50)) << "a second holder in this very process walked in";

    struct stat info {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    ASSERT_EQ (::stat (first.getFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0077, 0u);

    first.exit();
    EXPECT_TRUE (second.enter (100));
    home.getFile().deleteRecursively();
}

TEST (UserLock, RefusesALockFileItCannotTrust)
{
    juce::TemporaryFile home;
    const auto folder = home.getFile().getChildFile ("locks");
    ASSERT_TRUE (folder.createDirectory());

    // A link planted where the lock file goes: opening it must not follow it.
    const auto elsewhere = home.getFile().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithText (""));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getChildFile ("linked.lock").getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (kibbo::UserLock ("linked", folder).enter (50));

    // A file someone else made (only root can hand a file to another user).
    if (::geteuid() == 0)
    {
        const auto foreign = folder.getChildFile ("foreign.lock");
        ASSERT_TRUE (foreign.replaceWithText (""));
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_FALSE (kibbo::UserLock ("foreign", folder).enter (50));
    }

    // A folder others could write into is closed before it is used.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_TRUE (kibbo::UserLock ("fresh", folder).enter (50));
    struct stat info {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    home.getFile().deleteRecursively();
}

TEST (KibboEditorWindow, OpensWithoutThePageWhenNoConnectionCanBeMade)
{
    kibbo::KibboProcessor processor;
    juce::TemporaryFile folder;

    // No descriptor left for the loopback listener: the bridge cannot start.
    rlimit previous {};
    ::getrlimit (RLIMIT_NOFILE, &previous);
    const int lowestFree = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (lowestFree, 0);
    ::close (lowestFree);
    rlimit limited = previous;
    limited.rlim_cur = (rlim_t) lowestFree;
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &limited), 0);

    std::unique_ptr<kibbo::KibboEditor> editor;
    EXPECT_NO_THROW (editor = std::make_unique<kibbo::KibboEditor> (processor, folder.getFile().getFullPathName()));
    ::setrlimit (RLIMIT_NOFILE, &previous);

    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getSession(), nullptr);
    EXPECT_EQ (editor->getBrowser(), nullptr);
    EXPECT_TRUE (editor->getProblem().contains (juce::String::fromUTF8 ("界面无法启动"))) << editor->getProblem();
    EXPECT_EQ (editor->getWidth(), 1280);
    editor.reset();

    // Nothing is left broken: the next editor gets its page.
    kibbo::KibboEditor next (processor, folder.getFile().getFullPathName());
    ASSERT_NE (next.getSession(), nullptr);
    EXPECT_TRUE (next.getSession()->getPageUrl().startsWith ("http://127.0.0.1:"));
}
