#include "launcher/privacy.h"

#include "launcher/platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace launcher {

namespace {

bool wordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool nameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

void addOnce(std::vector<std::string>& names, std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Letter case aside: a name is the same name in /home/Alice and in ALICE.
std::string replaceWholeWords(const std::string& text, const std::string& word, const char* shown) {
    const std::string folded = lower(text);
    const std::string folded_word = lower(word);
    std::string out;
    size_t from = 0;
    for (size_t at = folded.find(folded_word); at != std::string::npos; at = folded.find(folded_word, at + 1)) {
        const size_t end = at + word.size();
        const bool starts = at == 0 || !wordCharacter(text[at - 1]);
        const bool ends = end == text.size() || !wordCharacter(text[end]);
        if (!starts || !ends || at < from) continue;
        out.append(text, from, at - from);
        out += shown;
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

PrivateNames privateNames() {
    PrivateNames names;
    names.users = userNames();
    const std::string host = hostName();
    if (!host.empty() && host != "localhost") {
        addOnce(names.hosts, host);
        addOnce(names.hosts, host.substr(0, host.find('.')));
    }
    return names;
}

std::string anonymize(const std::string& text, const PrivateNames& names) {
    // Longer names first, so a full name goes before the login it contains.
    std::vector<std::pair<std::string, const char*>> words;
    for (const std::string& user : names.users) words.emplace_back(user, kUserShown);
    for (const std::string& host : names.hosts) words.emplace_back(host, kHostShown);
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string out = text;
    for (const auto& [word, shown] : words)
        if (!word.empty()) out = replaceWholeWords(out, word, shown);
    return out;
}

bool secretName(const std::string& name) {
    static const char* const kWords[] = {"token", "tokens", "secret", "secrets", "password", "passwd", "passphrase",
                                         "pass", "pwd", "pat", "credential", "credentials", "auth", "authorization",
                                         "key", "apikey", "cookie"};
    static const char* const kEndings[] = {"token", "secret", "password", "passwd", "apikey", "sessionid", "sessid",
                                           "session_id"};
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            parts.emplace_back();
            continue;
        }
        const bool lower_to_upper = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])) &&
                                    std::isupper(static_cast<unsigned char>(c));
        if (lower_to_upper) parts.emplace_back();
        parts.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string& part : parts)
        for (const char* word : kWords)
            if (part == word) return true;
    const std::string whole = lower(name);
    for (const char* ending : kEndings) {
        const std::string e = ending;
        if (whole.size() >= e.size() && whole.compare(whole.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

namespace {

// -----BEGIN …----- to -----END …-----: all of the body goes, whatever
// separates its lines (a key pasted into one line has spaces); a block the
// text cuts short goes to the end.
std::string maskPemBlocks(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (size_t begin = text.find("-----BEGIN "); begin != std::string::npos; begin = text.find("-----BEGIN ", from)) {
        const size_t header_end = text.find("-----", begin + 11);
        if (header_end == std::string::npos) break;
        const size_t body = header_end + 5;
        const size_t footer = text.find("-----END ", body);
        const size_t body_end = footer == std::string::npos ? text.size() : footer;
        const char separator = text.find('\n', body) < body_end ? '\n' : ' ';
        out.append(text, from, body - from);
        out += separator;
        out += kSecretShown;
        if (footer != std::string::npos) out += separator;
        from = body_end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool urlCharacter(char c) {
    return c > ' ' && c != '/' && c != '?' && c != '#' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '\x7f';
}

// scheme://user:password@host: the password goes, the user and host stay.
std::string maskUrlPasswords(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (size_t scheme_end = text.find("://"); scheme_end != std::string::npos; scheme_end = text.find("://", scheme_end + 3)) {
        const size_t authority = scheme_end + 3;
        if (authority < from) continue;
        size_t end = authority;
        while (end < text.size() && urlCharacter(text[end])) ++end;
        const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at == std::string::npos || at < authority) continue;
        const size_t colon = text.find(':', authority);
        if (colon >= at || colon + 1 == at) continue;
        out.append(text, from, colon + 1 - from);
        out += kSecretShown;
        from = at;
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool tokenCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }

size_t runOf(const std::string& text, size_t at, bool (*accepted)(char)) {
    size_t end = at;
    while (end < text.size() && accepted(text[end])) ++end;
    return end - at;
}

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool upperOrDigit(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0 || std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool base64Url(char c) { return alnum(c) || c == '_' || c == '-'; }

// The length of a token of a known shape starting at pos, 0 when none does:
// GitHub (ghp_…, github_pat_…), Slack (xoxb-…, xapp-…), AWS access key ids
// (AKIA…) and JWTs (eyJ….eyJ….signature).
size_t knownToken(const std::string& text, size_t pos) {
    auto starts = [&](const char* prefix) { return text.compare(pos, std::strlen(prefix), prefix) == 0; };
    for (const char* prefix : {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"})
        if (starts(prefix) && runOf(text, pos + 4, alnum) >= 20) return 4 + runOf(text, pos + 4, alnum);
    if (starts("github_pat_") && runOf(text, pos + 11, tokenCharacter) >= 20) return 11 + runOf(text, pos + 11, tokenCharacter);
    for (const char* prefix : {"xoxb-", "xoxp-", "xoxa-", "xoxo-", "xoxr-", "xoxs-", "xapp-"})
        if (starts(prefix) && runOf(text, pos + 5, tokenCharacter) >= 10) return 5 + runOf(text, pos + 5, tokenCharacter);
    for (const char* prefix : {"AKIA", "ASIA", "AGPA", "AIDA", "AROA", "ANPA", "ANVA", "AIPA"})
        if (starts(prefix) && runOf(text, pos + 4, upperOrDigit) == 16) return 20;
    if (starts("eyJ")) {
        const size_t header = runOf(text, pos, base64Url);
        const size_t second = pos + header + 1;
        if (second < text.size() && text[second - 1] == '.' && text.compare(second, 3, "eyJ") == 0) {
            const size_t payload = runOf(text, second, base64Url);
            const size_t third = second + payload + 1;
            if (third < text.size() && text[third - 1] == '.' && runOf(text, third, base64Url) > 0)
                return third + runOf(text, third, base64Url) - pos;
        }
    }
    return 0;
}

std::string maskTokens(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = i == 0 || !tokenCharacter(text[i - 1]) ? knownToken(text, i) : 0;
        if (length > 0 && (i + length == text.size() || !tokenCharacter(text[i + length]))) {
            out += kSecretShown;
            i += length;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// The words of one line, with where each starts.
std::vector<std::pair<size_t, std::string>> lineWords(const std::string& text, size_t begin, size_t end) {
    std::vector<std::pair<size_t, std::string>> words;
    for (size_t i = begin; i < end;) {
        while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < end && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(start, text.substr(start, i - start));
    }
    return words;
}

// Passwords given as command options: "curl -u user:pw" (and --user),
// "--password pw", and the MySQL clients' "-ppw".
std::string maskOptions(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> hidden;  // stretches of text to mask, in order
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const auto words = lineWords(text, begin, end);
        bool mysql = false;
        for (size_t w = 0; w < words.size(); ++w) {
            const auto& [at, word] = words[w];
            const std::string base = word.substr(word.rfind('/') == std::string::npos ? 0 : word.rfind('/') + 1);
            mysql = mysql || base == "mysql" || base == "mysqldump" || base == "mysqladmin" || base == "mariadb" ||
                    base == "mariadb-dump";
            const bool next_is_value = w + 1 < words.size();
            if ((word == "-u" || word == "--user") && next_is_value) {
                const auto& [value_at, value] = words[w + 1];
                const size_t colon = value.find(':');
                if (colon != std::string::npos && colon + 1 < value.size())
                    hidden.emplace_back(value_at + colon + 1, value_at + value.size());
            } else if (word.rfind("--user=", 0) == 0 && word.find(':', 7) != std::string::npos &&
                       word.find(':', 7) + 1 < word.size()) {
                hidden.emplace_back(at + word.find(':', 7) + 1, at + word.size());
            } else if ((word == "--password" || word == "--passwd" || word == "--pass") && next_is_value &&
                       words[w + 1].second[0] != '-') {
                hidden.emplace_back(words[w + 1].first, words[w + 1].first + words[w + 1].second.size());
            } else if (mysql && word.size() > 2 && word.rfind("-p", 0) == 0) {
                hidden.emplace_back(at + 2, at + word.size());
            }
        }
        begin = end + 1;
    }
    std::string out;
    size_t from = 0;
    for (const auto& [start, stop] : hidden) {
        if (start < from) continue;
        out.append(text, from, start - from);
        out += kSecretShown;
        from = stop;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string maskAssignments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // "--password=x" names password; a name's own '-' and '.' are taken with it below.
        const bool name_start = (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') &&
                                (i == 0 || !wordCharacter(text[i - 1]));
        if (!name_start) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && nameCharacter(text[end])) ++end;
        const std::string name = text.substr(i, end - i);
        out.append(text, i, end - i);
        i = end;
        if (!secretName(name)) continue;
        // name["']? *[=:] *["']?value
        size_t at = i;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) ++at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at >= text.size() || (text[at] != '=' && text[at] != ':')) continue;
        ++at;
        if (at < text.size() && text[at] == text[at - 1]) continue;  // "::" or "==": not an assignment
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        // A cookie header's value is a list ("a=1; b=2"): all of it to the line's end.
        const bool whole_line = lower(name).ends_with("cookie");
        char quote = 0;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) quote = text[at++];
        size_t value_end = at;
        auto stops = [&](char c) {
            if (c == '\n' || c == '\r') return true;
            if (quote != 0) return c == quote;
            return !whole_line && (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '&');
        };
        while (value_end < text.size() && !stops(text[value_end])) ++value_end;
        // "Authorization: Bearer abc": the scheme is no secret, the credential after it is.
        const std::string scheme = lower(text.substr(at, value_end - at));
        if (quote == 0 && (scheme == "bearer" || scheme == "basic") && value_end < text.size() && text[value_end] == ' ') {
            at = value_end + 1;
            value_end = at;
            while (value_end < text.size() && !stops(text[value_end])) ++value_end;
        }
        if (value_end == at) continue;
        out.append(text, i, at - i);
        out += kSecretShown;
        i = value_end;
    }
    return out;
}

}  // namespace

std::string maskSecrets(const std::string& text) {
    return maskAssignments(maskOptions(maskTokens(maskUrlPasswords(maskPemBlocks(text)))));
}

}  // namespace launcher
