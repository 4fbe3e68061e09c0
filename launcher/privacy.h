// What the support report hides before a player sends it to a stranger: who
// they are (the user's name, the machine's name) and the secrets that programs
// print or keep in settings (tokens, passwords, keys).
#pragma once

#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* kUserShown = "<usu\u00e1rio>";
inline constexpr const char* kHostShown = "<computador>";
inline constexpr const char* kSecretShown = "<oculto>";

struct PrivateNames {
    std::vector<std::string> users;  // login names and the full name of the account
    std::vector<std::string> hosts;  // the host name, whole and before its first dot
};

// This process's user (USER, LOGNAME, the account database) and host.
PrivateNames privateNames();

// Every whole-word occurrence of a user's or host's name replaced by
// kUserShown or kHostShown: /media/ana/x, MAIL=/var/mail/ana, ana@pc-da-ana.
// A word is a run of letters, digits and '_'; names match in any letter case
// (/home/Ana, ANA).
std::string anonymize(const std::string& text, const PrivateNames& names);

// Whether a variable or setting name names a secret: a part of it (split at
// '_', '-', '.' and lower-to-upper case changes) is a token, secret, password,
// passphrase, credential, auth or key word (API_KEY, GITHUB_TOKEN, apiKey,
// AWS_SECRET_ACCESS_KEY, pass, GITHUB_PAT, cookie), or it ends in one
// (GITHUBTOKEN, SESSIONID).
bool secretName(const std::string& name);

// Secrets replaced by kSecretShown: the value after every secret name followed
// by '=' or ':' (quotes, "export", spaces and tabs allowed), up to the closing
// quote or the first space, ',', ';' or line end (a cookie's to the line end);
// the password of a URL (scheme://user:password@host); tokens of known shapes
// (GitHub, Slack, AWS access key ids, JWTs); the body of PEM blocks; and
// passwords given as options ("curl -u user:pw", "--password pw", "mysql -ppw").
std::string maskSecrets(const std::string& text);

}  // namespace launcher
