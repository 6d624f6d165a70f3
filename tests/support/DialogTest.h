#pragma once

#include "GuiTestSupport.h"
#include "ProjectBuilder.h"

#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <string>

namespace qs::test {

// The fixture of a window test on one project: a scratch workspace with the
// project created in it as New project creates one (`ProjectBuilder`, whose
// `withSlaves` and `withSettings` write its files), and every message and
// status word the windows show captured. The window under test is a member of the test's
// own fixture, made with `m_workspace`:
//
//     class SlaveListDialogTest : public test::DialogTest {
//     protected:
//         SlaveListDialog m_dialog { m_workspace };
//     };
class DialogTest : public ::testing::Test {
protected:
    explicit DialogTest(const std::string& project = "Plant1")
        : m_project(project)
    {
    }

    ProjectBuilder m_project;
    Workspace& m_workspace = m_project.workspace();
    MessageCapture m_messages;
    StatusCapture m_status;
};

} // namespace qs::test
