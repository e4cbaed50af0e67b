// Delimited text files checked against a standard reader and writer:
// Python's csv module run as a separate process, and whole files read and
// written as bytes.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_output.h"

namespace vorlex::testing {

using TTable = std::vector<std::vector<std::string>>;

inline std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
}

// Runs a Python script with Argument; its standard output.
inline std::string Python(const std::string& Script, const std::string& Argument) {
  const std::string ScriptPath = Argument + ".py";
  WriteFile(ScriptPath, Script);
  return CommandOutput("python3 '" + ScriptPath + "' '" + Argument + "'");
}

// The rows Python's csv module reads from the file (values hold no line
// breaks and no unit separators).
inline TTable PythonRows(const std::string& Path) {
  const std::string Output = Python(
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
      "    for row in csv.reader(f):\n"
      "        sys.stdout.write('\\x1f'.join(row) + '\\n')\n",
      Path);
  TTable Rows;
  std::istringstream Lines(Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::vector<std::string> Cells(1);
    for (const char C : Line) {
      if (C == '\x1f')
        Cells.emplace_back();
      else
        Cells.back() += C;
    }
    Rows.push_back(Cells);
  }
  return Rows;
}

}  // namespace vorlex::testing
