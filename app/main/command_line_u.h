#pragma once
// "--help" and "--version": answered from the command line alone, before the
// supervisor, the window, the database or the single-instance check.

// The exit code when argv asks for one of them (after printing it), else -1.
int CommandLineInfo(int argc, char** argv);

// The usage text, in Japanese when the locale's language is Japanese.
const char* UsageText(bool japanese);
bool LocaleIsJapanese();
