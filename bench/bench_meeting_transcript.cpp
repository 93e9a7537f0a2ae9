// Appending one utterance to the live transcript of a long meeting and repainting it.
//
// BM_TranscriptAppend: a transcript of 10,000 utterances gets one more (the snapshot the page
// receives is a new list of 10,001), the list takes it, measures the new row, follows to the end
// and paints its viewport. BM_TranscriptInterimUpdate: the last utterance's text changes, as
// interim results do. Floors, measured in the same run: BM_Floor_PaintEmpty paints the empty list
// and BM_Floor_CopyTranscript copies and appends to the 10,000-element list alone. A frame is
// 16 ms.
#include "Models/MeetingSegment.h"
#include "Views/Meeting/MeetingTranscriptList.h"
#include "WidgetBenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSegments = 10'000;

QUuid idOf(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

MeetingSegment utterance(int n)
{
    static const QString texts[] = {
        QStringLiteral("それでは定例を始めます。先週の宿題から確認していきましょう。"),
        QStringLiteral("見積もりは来週の水曜日までに出せる見込みです。"),
        QStringLiteral("はい。"),
        QStringLiteral("The rollout plan needs one more review before we ship it to the second region."),
    };
    return MeetingSegment {idOf(n), MeetingAudioSource::mixed, Date(700000000 + n * 3), texts[n % 4], true};
}

QList<MeetingSegment> transcript(int count)
{
    QList<MeetingSegment> out;
    out.reserve(count);
    for (int n = 0; n < count; ++n)
        out.append(utterance(n));
    return out;
}

struct Shown {
    MeetingTranscriptList list;
    QImage image {900, 340, QImage::Format_ARGB32_Premultiplied};

    Shown()
    {
        list.resize(image.size());
        list.setCalendar(CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP")));
    }

    void paint()
    {
        QPainter painter(&image);
        list.render(&painter);
    }
};

void BM_Floor_PaintEmpty(benchmark::State &state)
{
    Shown shown;
    shown.list.setTranscript({}, {});
    for (auto _ : state)
        shown.paint();
}
BENCHMARK(BM_Floor_PaintEmpty)->Unit(benchmark::kMillisecond);

void BM_Floor_CopyTranscript(benchmark::State &state)
{
    const QList<MeetingSegment> base = transcript(kSegments);
    int n = kSegments;
    for (auto _ : state) {
        QList<MeetingSegment> next = base;
        next.append(utterance(n++));
        benchmark::DoNotOptimize(next.data());
    }
}
BENCHMARK(BM_Floor_CopyTranscript)->Unit(benchmark::kMillisecond);

void BM_TranscriptAppend(benchmark::State &state)
{
    Shown shown;
    QList<MeetingSegment> segments = transcript(kSegments);
    shown.list.setTranscript(segments, {});
    shown.list.setTranscript(segments + QList {utterance(kSegments)}, {});
    // The first paint fills the glyph caches; the appends after it are what a meeting sees.
    shown.paint();
    int n = kSegments + 1;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The snapshot of the record as the page gets it: the earlier list plus one.
        QList<MeetingSegment> next = shown.list.segments();
        next.append(utterance(n++));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        shown.list.setTranscript(next, {});
        shown.paint();
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
    state.counters["at_end"] = shown.list.isAtEnd() ? 1 : 0;
}
BENCHMARK(BM_TranscriptAppend)->Unit(benchmark::kMillisecond);

void BM_TranscriptInterimUpdate(benchmark::State &state)
{
    Shown shown;
    QList<MeetingSegment> segments = transcript(kSegments);
    shown.list.setTranscript(segments, {});
    shown.paint();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<MeetingSegment> next = shown.list.segments();
        ++round;
        next.last().text = QStringLiteral("途中経過 %1 ").arg(round).repeated(round % 5 + 1);
        state.ResumeTiming();
        shown.list.setTranscript(next, {});
        shown.paint();
    }
}
BENCHMARK(BM_TranscriptInterimUpdate)->Unit(benchmark::kMillisecond);

} // namespace

SORVEL_WIDGET_BENCHMARK_MAIN()
