// The ring WAV reader, the ring sounds without a sound server and the audio
// panel's devices, volumes, meters and pending-call list.
#include "fra_sip_audio_u.h"
#include "sip_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QtEndian>
#include <memory>

namespace {
QByteArray Chunk(const char* id, const QByteArray& body, int claimedSize = -1)
{
    // Layout: a 4-byte id, a little-endian 32-bit size, the body, then one zero pad byte when the
    // body length is odd.
    QByteArray c(id, 4);
    char size[4];
    // The size field holds claimedSize when it is zero or more, else the real body size. For
    // example, "short-data" claims 4000 while only 10 bytes follow, so the reader must notice that
    // the file ends early. The pad byte is never counted.
    qToLittleEndian<quint32>(claimedSize < 0 ? body.size() : claimedSize, size);
    c.append(size, 4);
    c += body;
    // RIFF keeps chunks word-aligned. "INFOabc" is 7 bytes, so one zero follows it, and the reader
    // has to skip that byte to find "fmt " in the "list-first" case.
    if (body.size() & 1) c += '\0';
    return c;
}

// Wraps chunks in a RIFF header whose size field counts the form tag plus the chunks
// (chunks.size() + 4). The form defaults to WAVE; the "avi" case passes "AVI " so that only the
// form tag differs from a good file.
QByteArray Riff(const QByteArray& chunks, const char* form = "WAVE")
{
    QByteArray r("RIFF", 4);
    char size[4];
    qToLittleEndian<quint32>(chunks.size() + 4, size);
    r.append(size, 4);
    r.append(form, 4);
    return r + chunks;
}

// A 16-byte PCM fmt body for mono 8000 Hz audio. The byte rate is 16000 = 8000 × block align 2, at
// 16 bits per sample. The good cases compare FormatBlock() with this byte for byte.
QByteArray Fmt16()
{
    QByteArray f(16, '\0');
    qToLittleEndian<quint16>(1, f.data());         // PCM
    qToLittleEndian<quint16>(1, f.data() + 2);     // mono
    qToLittleEndian<quint32>(8000, f.data() + 4);
    qToLittleEndian<quint32>(16000, f.data() + 8);
    qToLittleEndian<quint16>(2, f.data() + 12);
    qToLittleEndian<quint16>(16, f.data() + 14);
    return f;
}
} // namespace

using RingWaveTest = TSipFixture;

TEST_F(RingWaveTest, ReadsChunksAndLogsEveryMalformedFile)
{
    // Each case gives the file bytes, the result expected from LoadRingWave, and, for a failure, a
    // log line that must appear.
    struct Case { const char* Name; QByteArray Bytes; bool Ok; const char* LogLine; };
    const QByteArray samples(400, '\x10');
    const Case cases[] = {
        {"good", Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples)), true, nullptr},
        {"list-first", Riff(Chunk("LIST", "INFOabc") + Chunk("fmt ", Fmt16()) + Chunk("data", samples)), true, nullptr},
        {"not-riff", QByteArray("ID3\x03 not a wave at all"), false, "ERROR! \"not WAVE format\" mmres=265"},
        {"avi", Riff(Chunk("fmt ", Fmt16()), "AVI "), false, "ERROR! \"not WAVE format\" mmres=265"},
        {"no-fmt", Riff(Chunk("data", samples)), false, "ERROR! \"not fmt format\" mmres=265"},
        {"short-fmt", Riff(Chunk("fmt ", Fmt16().left(6), 16)), false, "ERROR! \"Reading fmt chunk\" "},
        {"no-data", Riff(Chunk("fmt ", Fmt16())), false, "ERROR \"not data format\" mmres=265"},
        {"short-data", Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples.left(10), 4000)), false,
         "ERROR! \"Reading data chunk\" "},
        {"empty", QByteArray(), false, "ERROR! \"not WAVE format\" mmres=265"},
    };
    // One TRingSound is reused for every case. After "not-riff" follows the two good files,
    // RingWaveLoaded() must turn false again, so a failed load has to drop the earlier good one.
    TRingSound ring;
    for (const auto& c : cases) {
        const QString path = Root + QStringLiteral("/%1.wav").arg(QLatin1String(c.Name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        f.close();
        EXPECT_EQ(ring.LoadRingWave(path), c.Ok) << c.Name;
        EXPECT_EQ(ring.RingWaveLoaded(), c.Ok) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(ring.FormatBlock(), Fmt16()) << c.Name;
            EXPECT_EQ(ring.SampleBlock(), samples) << c.Name;
        } else {
            // The log grows over the whole test, so this only shows that the line appeared at some
            // point. Cases that share a line, such as not-riff, avi and empty, are not told apart
            // by it.
            EXPECT_TRUE(LogText().contains(QString::fromUtf8(c.LogLine))) << c.Name;
        }
    }
    // This file is never written, so the open itself fails and the log line names the full path.
    const QString missing = Root + QStringLiteral("/none.wav");
    EXPECT_FALSE(ring.LoadRingWave(missing));
    EXPECT_TRUE(LogText().contains("ERROR \"not WAVEFile Open\" FileName=" + missing));
}

TEST_F(RingWaveTest, ShippedSoundsLoad)
{
    TRingSound ring;
    for (const char* name : {"incom.wav", "dial.wav"}) {
        // The sounds are read from the source tree, not from a copy.
        EXPECT_TRUE(ring.LoadRingWave(TestEnv::SourceDir() + "/resources/wav/" + name)) << name;
        // More than 1000 bytes shows that real sample data was read, not just a header.
        EXPECT_GT(ring.SampleBlock().size(), 1000) << name;
    }
}

TEST_F(RingWaveTest, WithoutASoundDeviceEverySoundStepIsLoggedAndSkipped)
{
    // This test runs only where no output device is listed. With a sound server present, the open
    // would succeed, and the next test covers that case.
    if (!TRingSound::OutputDeviceNames().isEmpty()) GTEST_SKIP() << "a sound server is running";
    // The phone's own ring object is used, so the failure is seen in the state the phone keeps.
    TRingSound& ring = Phone->Ring();
    ASSERT_TRUE(ring.LoadRingWave(TestEnv::SourceDir() + "/resources/wav/incom.wav"));
    ring.PlayRingWave();
    EXPECT_FALSE(ring.RingWavePlaying());
    EXPECT_TRUE(LogText().contains("ERROR \"waveOutOpen\" mmres=2"));
    EXPECT_FALSE(ring.RingWaveLoaded()); // released, as after a failed open
    ring.PlayRingWave();                 // and a later call plays nothing, quietly
    ring.StopRingWave();
    // The ring-back flag is set even with no device, and SoundStop clears it.
    ring.RingBackStart();
    EXPECT_TRUE(ring.RingBackOn());
    ring.SoundStop();
    EXPECT_FALSE(ring.RingBackOn());
}

TEST_F(RingWaveTest, WithASoundDeviceTheRingPlaysStopsAndGoesWithItsOwner)
{
    // Skipped without a device, because PlayRingWave would fail and RingWavePlaying would stay
    // false.
    if (TRingSound::OutputDeviceNames().isEmpty()) GTEST_SKIP() << "no sound server";
    // Rung and stopped again and again, its owner going away at once after
    // the last call (a window closed right after a call).
    for (int round = 0; round < 3; ++round) {
        // A fresh object in each round means destruction during playback is exercised three times.
        auto ring = std::make_unique<TRingSound>();
        ASSERT_TRUE(ring->LoadRingWave(TestEnv::SourceDir() + "/resources/wav/incom.wav"));
        for (int call = 0; call < 3; ++call) {
            ring->PlayRingWave();
            EXPECT_TRUE(ring->RingWavePlaying());
            // The short pump lets playback start before the stop is requested.
            QTest::qWait(20);
            ring->StopRingWave();
            EXPECT_FALSE(ring->RingWavePlaying());
        }
        // The ring is left playing on purpose. The test passes if the reset neither hangs nor
        // crashes.
        ring->PlayRingWave();
        ring.reset(); // still playing
    }
}

using AudioPanelTest = TSipFixture;

TEST_F(AudioPanelTest, VolumesStartFromTheStoredValuesAndAreKeptInSteps)
{
    // Stored is the settings value, Position the slider value expected from it, and Volume what
    // the panel reports.
    struct Case { qint64 Stored; int Position; int Volume; };
    // The expected values fit volume = position × 25. A stored 0 gives the default position 8
    // (volume 200). Both 250 and 999 give 10 (250). 120 gives 4 (100), not 5, so the cases expect
    // 4.8 to be cut down.
    const Case cases[] = {{0, 8, 200}, {250, 10, 250}, {120, 4, 100}, {999, 10, 250}};
    for (const auto& c : cases) {
        Settings->AudioOutVol = c.Stored;
        Settings->AudioInVol = c.Stored;
        // A new panel per case, so each one reads the stored values afresh in InitAudioDevices.
        TfraSipAudio panel(*Phone, *Settings);
        panel.InitAudioDevices();
        auto* spk = panel.findChild<QSlider*>("trbSpkVolume");
        auto* mic = panel.findChild<QSlider*>("trbMicVolume");
        ASSERT_TRUE(spk && mic);
        EXPECT_EQ(spk->value(), c.Position) << c.Stored;
        EXPECT_EQ(mic->value(), c.Position) << c.Stored;
        EXPECT_EQ(panel.SpeakerVolume(), c.Volume) << c.Stored;
        EXPECT_EQ(panel.MicrophoneVolume(), c.Volume) << c.Stored;
    }
    TfraSipAudio panel(*Phone, *Settings);
    panel.InitAudioDevices();
    panel.findChild<QSlider*>("trbSpkVolume")->setValue(3);
    panel.findChild<QSlider*>("trbMicVolume")->setValue(10);
    // Positions 3 and 10 are written back as 75 and 250, in steps of 25.
    panel.WriteAudioSettings();
    EXPECT_EQ(Settings->ReadText("SIP", "AUDIO_OUT_VOL"), "75");
    EXPECT_EQ(Settings->ReadText("SIP", "AUDIO_IN_VOL"), "250");
    // The name stored is whatever device the panel chose.
    EXPECT_EQ(Settings->ReadText("SIP", "AUDIO_OUT_NAME"), panel.SpeakerName());
}

TEST_F(AudioPanelTest, ControlsMetersAndPendingList)
{
    TfraSipAudio panel(*Phone, *Settings);
    panel.InitAudioDevices();
    // The widgets are found by object name, so renaming one in the form breaks this check.
    for (const char* name : {"cbxSpkDevice", "cbxMicDevice", "chkSpkMute", "chkMicMute", "pgbSpkLevel",
                             "pgbMicLevel", "lbxIncomTel"})
        EXPECT_TRUE(panel.findChild<QWidget*>(name)) << name;
    EXPECT_EQ(panel.findChild<QCheckBox*>("chkSpkMute")->text(), "ﾐｭｰﾄ");
    panel.findChild<QCheckBox*>("chkSpkMute")->setChecked(true); // no call: remembered, harmless
    // Meters start with the first show and read nothing without a call.
    Row = TSipFixture::AccountRow("127.0.0.1:5999", false);
    Phone->FirstShow();
    EXPECT_TRUE(panel.LevelTimer().isActive());
    EXPECT_EQ(panel.LevelTimer().interval(), 20);
    // The tick is called directly rather than waited for. With no call, the meter stays at 0.
    panel.LevelTimerTick();
    EXPECT_EQ(panel.findChild<QProgressBar*>("pgbSpkLevel")->value(), 0);
    // The pending calls show in lbxIncomTel; a click selects the call to answer.
    emit Phone->PendingCallsChanged({"0311112222", "0633334444"}, 0);
    auto* list = panel.findChild<QListWidget*>("lbxIncomTel");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(1);
    // These numbers come only from the emitted signal, so the phone has no pending call at row 1
    // and its selection stays -1.
    EXPECT_EQ(Phone->PendingSelected(), -1); // no such pending call in the phone itself
}

// Started where no sound server answers: the device lists are empty.
class NoSoundServerTest : public TSipFixture
{
protected:
    // Runs once before this suite. PULSE_SERVER names a socket path that does not exist, so no
    // server is found. If an earlier test in the same process already listed devices, this has no
    // effect, which is why the test below can skip.
    static void SetUpTestSuite()
    {
        // Before Qt Multimedia first asks for devices.
        qputenv("PULSE_SERVER", "unix:/nonexistent/kuruten-test/pulse.sock");
    }
};

TEST_F(NoSoundServerTest, StoredDeviceNamesAreKept)
{
    if (!TRingSound::OutputDeviceNames().isEmpty()) GTEST_SKIP() << "devices were listed before this test could hide them";
    // The pointer to member lets one loop write both the stored key and the in-memory settings
    // field.
    const struct { const char* Key; QString TSettings::*Field; const char* Name; } stored[] = {
        {"AUDIO_OUT_NAME", &TSettings::AudioOutName, "Speaker (USB headset)"},
        {"AUDIO_IN_NAME", &TSettings::AudioInName, "Microphone (USB headset)"},
        {"PC_OUT_NAME", &TSettings::PcOutName, "Built-in speakers"},
    };
    for (const auto& s : stored) {
        // Both the stored text and the settings field get the name, so it is kept whichever one
        // the panel reads.
        Settings->WriteText("SIP", s.Key, QString::fromUtf8(s.Name));
        (*Settings).*(s.Field) = QString::fromUtf8(s.Name);
    }
    TfraSipAudio panel(*Phone, *Settings);
    panel.InitAudioDevices();
    EXPECT_EQ(panel.findChild<QComboBox*>("cbxSpkDevice")->count(), 0);
    // With no device listed, writing back must keep each stored name rather than replace it with
    // an empty one; the loop below checks all three keys.
    panel.WriteAudioSettings();
    for (const auto& s : stored) EXPECT_EQ(Settings->ReadText("SIP", s.Key), QString::fromUtf8(s.Name)) << s.Key;
}
