// The build's check of the include directions (cmake/CheckIncludes.cmake), on small trees of
// one file each: the includes it must refuse and the ones it must let through.
#include "tests/support/SimRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the include check as a separate CMake process once for each row of a table, on a fresh
// directory that holds one file with one project include. The exit status must agree with the
// row's verdict, and a refusal must name the file in its output. No row depends on another, since
// the directory is removed at the end of each pass.
TEST(IncludeRules, WrongWayIncludesFailTheCheck) {
    struct Case {
        const char* file;
        const char* include;
        bool allowed;
    };
    const Case cases[] = {
        {"toolkit/Palette.cpp", "toolkit/machine/Machine.h", true},
        {"toolkit/Palette.cpp", "toolkit/machine/MachineHost.h", false},
        {"app/Reader.cpp", "toolkit/machine/Devices.h", false},
        {"menu/Menu.cpp", "hosts/common/ScanCodes.h", false},
        {"articles/ArticleStore.cpp", "tests/support/SimRun.h", false},
        {"toolkit/machine/Dac.cpp", "toolkit/machine/Devices.h", true},
        {"toolkit/machine/Dac.cpp", "toolkit/RunTime.h", false},
        {"toolkit/machine/Dac.cpp", "hosts/common/Cp437.h", false},
        {"hosts/virtual/VirtualHost.cpp", "toolkit/machine/MachineHost.h", true},
        {"hosts/virtual/VirtualHost.cpp", "hosts/common/Typematic.h", true},
        {"hosts/virtual/VirtualHost.cpp", "toolkit/machine/Devices.h", false},
        {"hosts/terminal/TerminalHost.cpp", "toolkit/RunTime.h", false},
        {"hosts/terminal/TerminalMain.cpp", "app/Reader.h", true},
        {"hosts/window/WindowHost.cpp", "app/ScrollView.h", false},
        {"hosts/common/StartScreen.cpp", "hosts/virtual/VirtualHost.h", false},
        // The folder's whole name counts, not its first letter.
        {"hosts/common/StartScreen.cpp", "hosts/console/ConsoleHost.h", false},
        {"hosts/common/StartScreen.cpp", "hosts/commons/Cp437.h", false},
        {"hosts/common/StartScreen.cpp", "hosts/common/Cp437.h", true},
        {"hosts/common/Typematic.h", "app/Reader.h", false},
        {"hosts/virtual/SimMain.cpp", "tools/record/GifRecording.h", false},
        {"hosts/virtual/SimMain.cpp", "hosts/record/GifRecording.h", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " including " + c.include);
        const std::filesystem::path dir = MakeRunDir();
        std::filesystem::create_directories((dir / c.file).parent_path());
        // The project include comes second, with blanks before and after the # and a comment
        // behind it, so the script has to find it in that form too. The stream is a temporary, so
        // the file is flushed and closed when the statement ends, before the script reads it.
        std::ofstream(dir / c.file)
            << "#include <cstdint>\n  #  include \"" << c.include << "\" // a comment\n";
        std::string output;
        const int status = RunCommand("'" TEXTZINE_CMAKE "' -DROOT='" + dir.string() + "' -P '" +
                                          TEXTZINE_SOURCE "/cmake/CheckIncludes.cmake'",
                                      output, dir);
        EXPECT_EQ(status == 0, c.allowed) << output;
        if (!c.allowed) {
            // A status other than 0 could also come from a script that did not run, so the output
            // must name the file as well.
            EXPECT_NE(output.find(c.file), std::string::npos) << output;
        }
        std::filesystem::remove_all(dir);
    }
}

} // namespace
