// One website upload of a 640x480 picture to a local pyftpdlib with the connection kept open,
// against `curl -T` of the same JPEG file to the same server (a new curl process and login each
// time, which is what a script around curl would do). Run with --benchmark_repetitions for medians.
#include "imaging/FileNaming.h"
#include "imaging/JpegWriter.h"
#include "publish/Website.h"
#include "settings/OptionsValues.h"
#include "settings/PerUserStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>

namespace tarvo {

namespace {

// A picture with gradients and fine noise, so it compresses like a camera frame (tens of KB).
QImage CameraLikeFrame()
{
    QImage image(640, 480, QImage::Format_RGB32);
    std::mt19937 gen(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(gen() % 24);
            image.setPixel(x, y, qRgb((x / 3 + n) & 0xff, (y / 2 + n) & 0xff, ((x + y) / 5 + n) & 0xff));
        }
    return image;
}

class LocalFtpServer {
public:
    LocalFtpServer()
    {
        QDir(root_.path()).mkdir("www");
        process_.start("/usr/bin/python3", {QStringLiteral(TARVO_SOURCE_DIR) + "/tests/support/ftp_server.py",
                                            "--root", root_.path(), "--log", "/dev/null"});
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(30000))
            out += process_.readAllStandardOutput();
        if (out.startsWith("PORT "))
            port_ = out.mid(5, out.indexOf('\n') - 5).trimmed().split(' ').value(0).toInt(); // "PORT n address"
    }
    ~LocalFtpServer()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    int Port() const { return port_; }

private:
    QTemporaryDir root_;
    QProcess process_;
    int port_ = 0;
};

struct Setup {
    QTemporaryDir programDir;
    PerUserStore store{programDir.path() + "/Tarvo.conf"};
    FileCounters counters{store};
    LocalFtpServer server;
    OptionsValues options{};
    QImage frame = CameraLikeFrame();
    QString jpegFile;

    Setup()
    {
        options = DefaultOptions(programDir.path() + "/");
        options.FTPAddress = "127.0.0.1";
        options.Port = server.Port();
        options.UserName = "tarvo";
        options.Password = "secret";
        options.UpDir = "www";
        options.PassiveMode = true;
        options.CaptionWebsite = false;
        options.FileNumber = 1;
        options.Trigger = TriggerMotion;
        jpegFile = programDir.path() + "/frame.jpg";
        JpegWriter().WriteFile(frame, jpegFile);
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_WebsiteUploadKeptOpen(benchmark::State& state)
{
    Setup& s = Shared();
    FtpClient ftp;
    const JpegWriter jpeg;
    ConfigureFtpForRun(ftp, s.options);
    QImage frame = s.frame;
    SaveFTPWebsite(ftp, s.programDir.path() + "/", "", frame, s.options, s.counters, jpeg); // connects, logs in, enters www
    if (!ftp.IsOpen()) {
        state.SkipWithError("no FTP server");
        return;
    }
    for (auto _ : state) {
        QImage f = s.frame;
        SaveFTPWebsite(ftp, s.programDir.path() + "/", "", f, s.options, s.counters, jpeg);
    }
    state.counters["jpeg_bytes"] = QFile(s.jpegFile).size();
}

void BM_StoreJpegKeptOpen(benchmark::State& state)
{
    Setup& s = Shared();
    FtpClient ftp;
    ConfigureFtpForRun(ftp, s.options);
    try {
        ftp.Open();
        ftp.ChangeDirectory("www");
        for (auto _ : state)
            ftp.StoreFile(s.jpegFile, "stored.jpg");
    } catch (const FtpError& e) {
        state.SkipWithError(e.what());
    }
}

void BM_CurlUpload(benchmark::State& state)
{
    Setup& s = Shared();
    const QByteArray command = QStringLiteral("curl -s -T '%1' ftp://tarvo:secret@127.0.0.1:%2/www/curl.jpg")
                                   .arg(s.jpegFile)
                                   .arg(s.server.Port())
                                   .toUtf8();
    for (auto _ : state)
        if (std::system(command.constData()) != 0)
            state.SkipWithError("curl failed");
}

BENCHMARK(BM_WebsiteUploadKeptOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreJpegKeptOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace tarvo

using namespace tarvo;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
