#include "launcher/privacy.h"

#include "launcher/platform/platform.h"

#include <algorithm>
#include <cctype>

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

std::string replaceWholeWords(const std::string& text, const std::string& word, const char* shown) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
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
                                         "credential", "credentials", "auth", "authorization", "key", "apikey"};
    static const char* const kEndings[] = {"token", "secret", "password", "passwd", "apikey"};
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

std::string maskSecrets(const std::string& text) {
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
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size() || (text[at] != '=' && text[at] != ':')) continue;
        ++at;
        if (at < text.size() && text[at] == text[at - 1]) continue;  // "::" or "==": not an assignment
        while (at < text.size() && text[at] == ' ') ++at;
        char quote = 0;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) quote = text[at++];
        size_t value_end = at;
        auto stops = [&](char c) {
            return c == '\n' || c == '\r' || (quote != 0 ? c == quote : (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '&'));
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

}  // namespace launcher
