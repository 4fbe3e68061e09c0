// What the support report hides: names of the user and the machine, and the
// values of anything named like a secret.
#include "launcher/privacy.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Privacy, UserAndHostNamesGoWhereverTheyStandAsWords) {
    const launcher::PrivateNames names{{"ana", "Ana Souza"}, {"pc-da-ana.lan", "pc-da-ana"}};
    const std::pair<std::string, std::string> cases[] = {
        {"USER=ana\nLOGNAME=ana\n", "USER=<usu\u00e1rio>\nLOGNAME=<usu\u00e1rio>\n"},
        {"MAIL=/var/mail/ana", "MAIL=/var/mail/<usu\u00e1rio>"},
        {"/media/ana/isos/vq.iso", "/media/<usu\u00e1rio>/isos/vq.iso"},
        {"ana@pc-da-ana:~$", "<usu\u00e1rio>@<computador>:~$"},
        {"host pc-da-ana.lan up", "host <computador> up"},
        {"Autor: Ana Souza", "Autor: <usu\u00e1rio>"},
        {"banana anabela _ana ana_ ana2", "banana anabela _ana ana_ ana2"},
        {"ana-disk", "<usu\u00e1rio>-disk"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(launcher::anonymize(text, names), expected) << text;
    EXPECT_EQ(launcher::anonymize("ana", {{""}, {}}), "ana") << "an empty name hides nothing";
}

TEST(Privacy, ThisProcessNamesItsUserAndHost) {
    const launcher::PrivateNames names = launcher::privateNames();
    EXPECT_FALSE(names.users.empty());
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    if (std::string(host) != "localhost") {
        ASSERT_FALSE(names.hosts.empty());
        EXPECT_EQ(names.hosts.front(), host);
    }
}

TEST(Privacy, SecretNames) {
    for (const char* name : {"GITHUB_TOKEN", "AWS_SECRET_ACCESS_KEY", "api_key", "apiKey", "ApiKey", "password",
                             "DB_PASSWORD", "passwd", "client-secret", "auth.token", "GITHUBTOKEN", "Authorization",
                             "SSH_AUTH_SOCK", "private.key"})
        EXPECT_TRUE(launcher::secretName(name)) << name;
    for (const char* name : {"PS2X_KEYMAP", "keymap", "cross", "monkey", "hotkeys", "PATH", "USER", "tokenizer",
                             "language", "iso", "Pasta"})
        EXPECT_FALSE(launcher::secretName(name)) << name;
}

TEST(Privacy, SecretValuesAreMasked) {
    const std::pair<std::string, std::string> cases[] = {
        {"GITHUB_TOKEN=ghp_abc123\n", "GITHUB_TOKEN=<oculto>\n"},
        {"export AWS_SECRET_ACCESS_KEY=wJalr/K7+x==\n", "export AWS_SECRET_ACCESS_KEY=<oculto>\n"},
        {"api_key = \"a b c\" rest", "api_key = \"<oculto>\" rest"},
        {"{\"password\": \"hunter2\", \"user\": \"x\"}", "{\"password\": \"<oculto>\", \"user\": \"x\"}"},
        {"https://x/y?token=abc&lang=pt", "https://x/y?token=<oculto>&lang=pt"},
        {"--password=s3cret --verbose", "--password=<oculto> --verbose"},
        {"Authorization: Bearer eyJhbGci.x.y\n", "Authorization: Bearer <oculto>\n"},
        {"PS2X_KEYMAP=/p/keymap.ini\ncross=88,32\n", "PS2X_KEYMAP=/p/keymap.ini\ncross=88,32\n"},
        {"token: \n", "token: \n"},
        {"the token is fine; key==value", "the token is fine; key==value"},
        {"a=1 PASSWORD=x; b=2", "a=1 PASSWORD=<oculto>; b=2"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(launcher::maskSecrets(text), expected) << text;
}

}  // namespace
