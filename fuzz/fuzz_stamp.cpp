// EntryStamp and the comparison's stamp reading on any line: a Failure is an answer, a crash is not.

#include "import/CommentComparison.h"
#include "import/MemoText.h"
#include "import/StampValue.h"
#include "logbook/Failure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // The raw text as a stamp, whatever its length.
    try {
        stampMinutes(text);
    } catch (const Failure &) {
    }

    // Each line as the comparison reads the stored comments: header lines give stamps that are read
    // as dates; a stamp that reads twice reads the same.
    for (const QString &line : MemoText::lines(text)) {
        const QString stamp = EntryStamp(line);
        if (stamp.isEmpty())
            continue;
        if (stamp.size() != 16 || !line.startsWith(stamp))
            std::abort();
        try {
            const qint64 minutes = stampMinutes(stamp);
            if (stampMinutes(stamp) != minutes)
                std::abort();
        } catch (const Failure &) {
        }
    }
    return 0;
}
