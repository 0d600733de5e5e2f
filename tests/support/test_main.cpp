#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Tests run on the main thread of a real QApplication, so the main queue and widgets work.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
