/// Qt without a display, for the tests of the wizard and its dialogs.
#pragma once

#include "tests/support/TemporaryFolder.h"

#include <QApplication>

#include <array>
#include <cstdlib>
#include <memory>

/// A profile of the test's own too, so that the user's settings stay as they are.
class OffscreenApplication
{
public:
    OffscreenApplication()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", m_profile.path().c_str(), 1);
        m_application = std::make_unique<QApplication>(m_argc, m_argv.data());
    }

private:
    TemporaryFolder m_profile;
    int m_argc = 1;
    std::array<char*, 2> m_argv{const_cast<char*>("wizard-test"), nullptr};
    std::unique_ptr<QApplication> m_application;
};
