// Reads arbitrary bytes as a manifest and as a manifest's run file, the two
// files --retry-failed and --merge-manifests take from the user. Checks:
//   - a manifest is either refused with a reason, or its records write back
//     to the very bytes read (a merged or retried manifest repeats its rows
//     unchanged), and its failed sources are among its sources;
//   - a run file is either refused with a reason, or writes back to bytes
//     that read back to the same run (no difference between the two).

#include "errors.h"
#include "manifest.h"
#include "manifest_read.h"
#include "manifest_run.h"

#include <QByteArray>
#include <QSet>

#include <cstdio>
#include <cstdlib>

namespace {

void expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_manifest: %s\n", what);
        std::abort();
    }
}

void check_manifest(const QByteArray& bytes)
{
    QList<CutRecord> records;
    try {
        records = parse_manifest(bytes);
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "a refused manifest says why");
        return;
    }
    expect(serialize_manifest(records) == bytes, "a manifest writes back to its bytes");
    QSet<QString> sources;
    for (const CutRecord& record : records)
        sources.insert(record.source);
    for (const QString& source : failed_sources(records))
        expect(sources.contains(source), "a failed source is one of the manifest's");
}

void check_run(const QByteArray& bytes)
{
    ManifestRun run;
    try {
        run = parse_manifest_run(bytes);
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "a refused run file says why");
        return;
    }
    QByteArray written;
    try {
        written = serialize_manifest_run(run);
        const ManifestRun again = parse_manifest_run(written);
        expect(run_difference(run, again).isEmpty(), "a run file reads back the same");
        expect(serialize_manifest_run(again) == written, "a run file writes back the same");
    } catch (const AppError&) {
        expect(false, "what was read cannot be read back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check_manifest(bytes);
    check_run(bytes);
    return 0;
}
