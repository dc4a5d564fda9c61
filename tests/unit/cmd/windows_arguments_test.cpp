// The Windows argument copies: the test program's own command line, which
// ctest gives a filter argument, is taken and must then be gone from every
// copy that the process holds, the system's (what other processes read)
// and the C runtime's, the program's name left in place.

#include <gtest/gtest.h>

#include <string>

#include "arguments.h"
#include "windows_api.h"

// After <windows.h>.
#include <corecrt_startup.h>  // _acmdln, _wcmdln
#include <stdlib.h>           // __argc, __argv, __wargv

namespace quenvale {
namespace {

TEST(TakeArguments, NoArgumentLeftInAnyCommandLine) {
    ASSERT_GT(__argc, 1) << "run without arguments: nothing to take";
    const std::string first = __argv[1];
    const std::string marker = first.substr(first.find_first_not_of('-'), 8);
    const std::wstring wideMarker(marker.begin(), marker.end());
    ASSERT_NE(std::wstring(GetCommandLineW()).find(wideMarker), std::wstring::npos);

    const std::vector<Secret> arguments = takeArguments(__argc, __argv);

    ASSERT_EQ(arguments.size(), static_cast<std::size_t>(__argc - 1));
    EXPECT_EQ(std::string(arguments[0].bytes().begin(), arguments[0].bytes().end()), first);
    ASSERT_NE(_wcmdln, nullptr);
    ASSERT_NE(_acmdln, nullptr);
    for (const std::wstring& line : {std::wstring(GetCommandLineW()), std::wstring(_wcmdln)}) {
        EXPECT_EQ(line.find(wideMarker), std::wstring::npos);
        EXPECT_NE(line.find(L"quenvale_cmd_tests"), std::wstring::npos) << "the name is gone too";
    }
    for (const std::string& line : {std::string(GetCommandLineA()), std::string(_acmdln)}) {
        EXPECT_EQ(line.find(marker), std::string::npos);
        EXPECT_NE(line.find("quenvale_cmd_tests"), std::string::npos) << "the name is gone too";
    }
    for (int i = 1; i < __argc; ++i) {
        EXPECT_STREQ(__argv[i], "");
        if (__wargv != nullptr) {
            EXPECT_STREQ(__wargv[i], L"");
        }
    }
}

}  // namespace
}  // namespace quenvale
