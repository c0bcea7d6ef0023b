#pragma once
// Fills a text template from the text library with the arguments its caller has. Only "%s"
// takes an argument (the next one, or nothing once they are used up); every other '%' stays
// as it is, so text data can never act as a format string.

#include <initializer_list>
#include <string>

std::string FormatText(const char* pattern, std::initializer_list<const char*> args);
