// Word lists the generated Chinese text is built from: common words of a
// tech-leaning community site, sorted by part of speech so sentences read
// roughly like Chinese, plus English technical terms that such posts mix in.
#pragma once

#include <string>
#include <vector>

namespace lv::bench::words {

const std::vector<std::string>& Nouns();
const std::vector<std::string>& Verbs();
const std::vector<std::string>& Adjectives();
const std::vector<std::string>& Adverbs();
const std::vector<std::string>& Openers();    // sentence-opening connectives
const std::vector<std::string>& TechTerms();  // English terms, ASCII only
const std::vector<std::string>& TagTopics();  // Chinese tag names
const std::vector<std::string>& CodeLines();  // lines for fenced code blocks
const std::vector<std::string>& CodeLangs();  // fence info strings

}  // namespace lv::bench::words
