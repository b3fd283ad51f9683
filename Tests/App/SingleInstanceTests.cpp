// One program per session: a later start hands its files, as absolute paths
// and nothing else, to the program that listens; a message that is anything
// else is refused.
#include "App/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tavrin::app;

namespace {

/// A runtime folder of the test's own, so no running program is reached.
struct SingleInstanceSession {
    SingleInstanceSession()
    {
        previous = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    }
    ~SingleInstanceSession()
    {
        if (previous.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", previous);
    }
    QTemporaryDir folder;
    QByteArray previous;
};

bool spinSingleInstance(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

TEST(SingleInstance, AMessageIsAnArrayOfAbsolutePathsAndNothingElse)
{
    struct Case {
        QByteArray message;
        std::optional<QStringList> files;
    };
    const Case cases[] = {
        {SingleInstance::encode({"/a/b.png", "/c d/é.tavdoc"}), QStringList{"/a/b.png", "/c d/é.tavdoc"}},
        {SingleInstance::encode({"/line\nbreak.png"}), QStringList{"/line\nbreak.png"}},
        {"[]", QStringList{}},
        {R"(["relative.png"])", std::nullopt},
        {R"(["-QVQuietProbe"])", std::nullopt},
        {R"(["file:///a.png"])", std::nullopt},
        {R"({"files": ["/a.png"]})", std::nullopt},
        {R"([1])", std::nullopt},
        {"not json", std::nullopt},
        {QByteArray(R"([")") + QByteArray(SingleInstance::maxMessageBytes, 'a') + R"("])", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.files, SingleInstance::decode(c.message)) << c.message.left(60).toStdString();
    QByteArray many = "[";
    for (int i = 0; i <= SingleInstance::maxFiles; ++i) many += (i ? ",\"/f\"" : "\"/f\"");
    EXPECT_FALSE(SingleInstance::decode(many + "]"));
}

TEST(SingleInstance, ALaterStartHandsItsFilesToTheFirstAndAStrangerIsRefused)
{
    SingleInstanceSession session;
    SingleInstance first;
    ASSERT_FALSE(first.handOverOrListen({})) << "nobody listened yet";
    ASSERT_TRUE(first.isListening());
    EXPECT_TRUE(SingleInstance::socketPath().startsWith(session.folder.path()));
    std::vector<QStringList> received;
    first.onFiles = [&received](const QStringList& files) { received.push_back(files); };

    // The later start waits for the first's answer, so it runs beside the
    // event loop the first needs.
    std::atomic<int> handedOver{-1};
    std::thread later([&handedOver] {
        SingleInstance second;
        handedOver = second.handOverOrListen({"relative.png", "/abs/picture.tavdoc"}) ? 1 : 0;
    });
    ASSERT_TRUE(spinSingleInstance([&] { return handedOver != -1; }));
    later.join();
    EXPECT_EQ(1, handedOver);
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ((QStringList{QDir::current().absoluteFilePath("relative.png"), "/abs/picture.tavdoc"}), received[0]);

    // A message that is no list of paths opens nothing and gets no answer.
    std::atomic<bool> answered{true}, done{false};
    std::thread stranger([&] {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath());
        if (socket.waitForConnected(5000)) {
            socket.write("[\"--evil\"]\n");
            socket.flush();
            answered = socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok");
        }
        done = true;
    });
    ASSERT_TRUE(spinSingleInstance([&] { return done.load(); }));
    stranger.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(1u, received.size());
}
