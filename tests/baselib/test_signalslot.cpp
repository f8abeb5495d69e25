/*
 * Sends a print signal and a volume query through a recording receiver, then checks that the point
 * and text survive in the recorded signal and that the query's answer comes back in the reply.
 */
#include "baselib/signalslot.h"
#include "support/recordingSignalSlot.h"

#include <gtest/gtest.h>

TEST(Signals, PointTravelsInValue1And2AndQueriesAreAnswered)
{
    TRecordingSignalSlot slot;
    slot.Answer(eSignalSpeechVolume, 80);

    TSignalData print(eSignalPrintTextLines), reply;
    print.text = "one\n\ntwo";
    print.SetPoint(wxPoint(320, -7));
    EXPECT_EQ(print.value1, 320);
    EXPECT_EQ(print.value2, -7);
    // SetPoint leaves value3 at -1, so only value1 and value2 carry the point.
    EXPECT_EQ(print.value3, -1);
    slot.Signal(print, reply);
    EXPECT_EQ(reply.id, 0);  // not a query this receiver answers

    TSignalData volume(eSignalSpeechVolume);
    slot.Signal(volume, reply);
    EXPECT_EQ(reply.id, eSignalSpeechVolume);
    EXPECT_EQ(reply.value1, 80);

    ASSERT_EQ(slot.signals.size(), 2u);
    EXPECT_EQ(slot.signals[0].GetPoint(), wxPoint(320, -7));
    EXPECT_EQ(slot.signals[0].text, "one\n\ntwo");
    EXPECT_EQ(slot.Count(eSignalSpeechVolume), 1);
}
