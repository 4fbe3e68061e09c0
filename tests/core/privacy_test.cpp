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
        {"/home/Ana/jogos and ANA and aNa", "/home/<usu\u00e1rio>/jogos and <usu\u00e1rio> and <usu\u00e1rio>"},
        {"ANA SOUZA", "<usu\u00e1rio>"},
        {"BANANA Anabela", "BANANA Anabela"},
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

TEST(Privacy, SecretShapesAreMaskedAndEverythingElseStays) {
    const std::string gh = "ghp_" + std::string(36, 'A');
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
    const std::pair<std::string, std::string> cases[] = {
        // URLs: the password goes, the user, host and path stay.
        {"clone https://user:pass@host/repo.git", "clone https://user:<oculto>@host/repo.git"},
        {"postgres://u:pw@db/game", "postgres://u:<oculto>@db/game"},
        {"https://host:8080/path and ssh://git@host:22/x", "https://host:8080/path and ssh://git@host:22/x"},
        // Known token shapes, wherever they stand.
        {"GITHUB_PAT=" + gh + "\n", "GITHUB_PAT=<oculto>\n"},
        {"push with " + gh + " now", "push with <oculto> now"},
        {"github_pat_11ABCDEFG0123456789_abcdefghijklmnop", "<oculto>"},
        {"slack xoxb-123456789012-abcdefghijkl ok", "slack <oculto> ok"},
        {"aws AKIAIOSFODNN7EXAMPLE.", "aws <oculto>."},
        {"sent " + jwt + " back", "sent <oculto> back"},
        // Whole PEM blocks, also one pasted into a single line.
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\nq1w2e3r4\n-----END RSA PRIVATE KEY-----\nnext",
         "-----BEGIN RSA PRIVATE KEY-----\n<oculto>\n-----END RSA PRIVATE KEY-----\nnext"},
        {"echo \"-----BEGIN PRIVATE KEY----- MIIEv QIBAD ANBg -----END PRIVATE KEY-----\"",
         "echo \"-----BEGIN PRIVATE KEY----- <oculto> -----END PRIVATE KEY-----\""},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1r\nAAAA", "-----BEGIN OPENSSH PRIVATE KEY-----\n<oculto>"},
        // Names the old list missed, and tabs around the sign.
        {"pass=hunter2 user=x", "pass=<oculto> user=x"},
        {"SESSIONID=abc123; lang=pt", "SESSIONID=<oculto>; lang=pt"},
        {"Cookie: SID=31d4; theme=dark\nAccept: */*", "Cookie: <oculto>\nAccept: */*"},
        {"passwd\t=\tsegredo\n", "passwd\t=\t<oculto>\n"},
        // Passwords given as options.
        {"curl -u user:pw https://x/", "curl -u user:<oculto> https://x/"},
        {"curl --user=ana:pw -s", "curl --user=ana:<oculto> -s"},
        {"/usr/bin/mysql -uroot -pS3nha db", "/usr/bin/mysql -uroot -p<oculto> db"},
        {"tool --password abc --verbose", "tool --password <oculto> --verbose"},
        // Text that must stay.
        {"/home/<usu\u00e1rio>/jogos/vq/recomp/disc", "/home/<usu\u00e1rio>/jogos/vq/recomp/disc"},
        {"launcher 0.1 (build 3f9c2a1d8e7b6c5a4f3e2d1c0b9a8f7e6d5c4b3a)",
         "launcher 0.1 (build 3f9c2a1d8e7b6c5a4f3e2d1c0b9a8f7e6d5c4b3a)"},
        {"mkdir -p /tmp/x && ssh -p 22 host && gcc -pthread", "mkdir -p /tmp/x && ssh -p 22 host && gcc -pthread"},
        {"sort -u file && XDG_SESSION_TYPE=x11 PATTERN=a:b", "sort -u file && XDG_SESSION_TYPE=x11 PATTERN=a:b"},
        {"bypass=1 compass=N keymap=/p/keymap.ini", "bypass=1 compass=N keymap=/p/keymap.ini"},
        {"AKIA is short; eyJ.x; ghp_short", "AKIA is short; eyJ.x; ghp_short"},
        {"Mesa 23.2.1 (git-1d0b5c3e42) OpenGL 4.6", "Mesa 23.2.1 (git-1d0b5c3e42) OpenGL 4.6"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(launcher::maskSecrets(text), expected) << text;
}

}  // namespace
