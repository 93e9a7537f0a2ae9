// Replays a target's corpus through its entry function in the ordinary build:
//     fuzz_replay <target> <corpus folder>
// Exits non-zero when the target is unknown or the folder holds no input; a finding aborts.
#include "FuzzTarget.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string_view name(argv[1]);
    const Fuzz::Target *target = nullptr;
    for (const Fuzz::Target &t : Fuzz::targets())
        if (t.name == name)
            target = &t;
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QFile input(folder.filePath(file));
        if (!input.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(input.fileName()));
            return 1;
        }
        const QByteArray bytes = input.readAll();
        std::fprintf(stderr, "%s\n", qPrintable(file));
        target->entry(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %lld inputs replayed\n", argv[1], static_cast<long long>(files.size()));
    return 0;
}
