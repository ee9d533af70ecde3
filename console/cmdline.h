// The program's command line as the suite sees it: the words of one line of
// CP850 text, split at every byte of code 32 or below, with no quoting.
#pragma once
#include <string>

namespace console {

// Keeps the arguments for ParamCount and ParamStr. They are joined with
// blanks, split, and each word turned from UTF-8 into CP850 (a character
// CP850 lacks, or a bad sequence, becomes "?"); an argument that holds a
// blank gives two words.
void SetCommandLine(int argc, char** argv);
// The number of words.
int ParamCount();
// Word i, from 1 to ParamCount(); 0 gives the program's name as given; any
// other number gives an empty text.
std::string ParamStr(int i);
// False when word i held a character that CP850 lacks (or a bad sequence):
// its "?" stands for that character, not for the character "?".
bool ParamHasCp850Form(int i);

}  // namespace console
