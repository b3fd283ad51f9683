// One test main for every test program: the Qt application object must exist
// before any test that uses the event loop, and the offscreen platform is
// chosen here because test discovery runs the binary outside CTest's environment.
#include "Core/Support/UserDefaults.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A test program is a test host: quiet, windows aside, a private pasteboard.
    setenv("TAVRIN_TEST_HOST", "1", 1);
    QApplication app(argc, argv);
    // Tests never touch the user's real settings file.
    tavrin::core::UserDefaults::useTemporaryDomain();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
