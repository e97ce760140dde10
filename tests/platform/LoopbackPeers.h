#pragma once
// Real loopback peers for the network tests, run as child processes on 127.0.0.1 only: Python's
// http.server serving a folder, and an aiosmtpd mail server (data/smtp_peer.py, on Debian's own
// /usr/bin/python3, which has python3-aiosmtpd). Each peer is bounded in time and ended by the
// test that started it (its own process, by handle) when the peer object goes.

#include "common/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

namespace tarven::test {

inline QString peerPython() { return QStringLiteral("/usr/bin/python3"); }

inline QString peerScript(const QString& name) {
    return QStringLiteral(TARVEN_SOURCE_DIR "/tests/platform/data/") + name;
}

// A port on 127.0.0.1 that refuses connections for as long as the object lives: a socket bound to
// a port the system chose and never listening holds it, so no other process can take it meanwhile.
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort() { holder_.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return holder_.localPort(); }

private:
    QTcpSocket holder_;
};

// The first line a peer writes on its standard output once it serves, read as it comes (the
// peers bind port 0 and say which port the system gave them); empty when none came.
inline QByteArray firstLine(QProcess& p) {
    QByteArray out;
    waitUntil(
        [&] {
            out += p.readAllStandardOutput();
            return out.contains('\n') || p.state() == QProcess::NotRunning;
        },
        30000);
    out += p.readAllStandardOutput();
    return out.left(out.indexOf('\n') + 1);
}

// A child process ended when the object goes.
class PeerProcess {
public:
    // `endsOnInputClose`: the peer ends by itself once its standard input closes.
    explicit PeerProcess(bool endsOnInputClose)
        : process_(std::make_unique<QProcess>()), endsOnInputClose_(endsOnInputClose) {}
    ~PeerProcess() { stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    QProcess& process() { return *process_; }

    void stop() {
        if (process_->state() == QProcess::NotRunning) return;
        process_->closeWriteChannel();
        if (endsOnInputClose_ && process_->waitForFinished(3000)) return;
        process_->terminate();
        if (process_->waitForFinished(3000)) return;
        process_->kill();
        process_->waitForFinished(3000);
    }

private:
    std::unique_ptr<QProcess> process_;
    bool endsOnInputClose_;
};

// python3 -m http.server --bind 127.0.0.1 <port> --directory <folder>
class HttpPeer {
public:
    bool start(const QString& folder) {
        if (!QFileInfo(peerPython()).isExecutable()) return false;
        QProcess& p = peer_.process();
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(peerPython(), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                               QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("0"),
                               QStringLiteral("--directory"), folder});
        if (!p.waitForStarted(5000)) return false;
        // "Serving HTTP on 127.0.0.1 port <port> (...) ...", written once it listens.
        const QByteArray line = firstLine(p);
        const qsizetype at = line.indexOf(" port ");
        if (at < 0) return false;
        port_ = quint16(line.mid(at + 6, line.indexOf(' ', at + 6) - at - 6).toUInt());
        return port_ != 0;
    }

    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

    // The request lines the server has logged so far ("GET /x HTTP/1.1" ...).
    QString requestLog() {
        QProcess& p = peer_.process();
        p.waitForReadyRead(100);
        log_ += QString::fromUtf8(p.readAllStandardError());
        return log_;
    }

    void stop() { peer_.stop(); }

private:
    PeerProcess peer_{false};
    quint16 port_ = 0;
    QString log_;
};

struct SmtpPeerOptions {
    QString user;  // "" = no login accepted
    QString password;
    QString certFile;  // "" = no STARTTLS
    QString keyFile;
    bool authRequired = false;
};

// data/smtp_peer.py: an aiosmtpd server that records logins and messages as JSON lines.
class SmtpPeer {
public:
    bool start(const QString& logFile, const SmtpPeerOptions& o = {}) {
        if (!QFileInfo(peerPython()).isExecutable()) return false;
        log_ = logFile;
        QStringList args{QStringLiteral("-u"),         peerScript(QStringLiteral("smtp_peer.py")),
                         QStringLiteral("--log"),      logFile,
                         QStringLiteral("--lifetime"), QStringLiteral("120")};
        if (!o.user.isEmpty())
            args << QStringLiteral("--user") << o.user << QStringLiteral("--password") << o.password;
        if (!o.certFile.isEmpty())
            args << QStringLiteral("--cert") << o.certFile << QStringLiteral("--key") << o.keyFile;
        if (o.authRequired) args << QStringLiteral("--auth-required");
        QProcess& p = peer_.process();
        p.start(peerPython(), args);
        if (!p.waitForStarted(5000)) return false;
        const QByteArray out = firstLine(p);
        if (!out.startsWith("READY ")) {
            error_ = QString::fromUtf8(out + p.readAllStandardError());
            return false;
        }
        port_ = quint16(out.mid(6).trimmed().toUInt());
        return port_ != 0;
    }

    quint16 port() const { return port_; }
    // The server box's value for this peer.
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    const QString& error() const { return error_; }

    // Every record so far; `kind` "auth" or "mail" picks one kind.
    QList<QJsonObject> records(const QString& kind) const {
        QList<QJsonObject> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(kind)) out << o;
        }
        return out;
    }
    QList<QJsonObject> mails() const {
        QList<QJsonObject> out;
        for (const QJsonObject& o : records(QStringLiteral("mail")))
            out << o.value(QStringLiteral("mail")).toObject();
        return out;
    }
    QList<QJsonObject> logins() const { return records(QStringLiteral("auth")); }

    void stop() { peer_.stop(); }

private:
    PeerProcess peer_{true};
    QString log_;
    QString error_;
    quint16 port_ = 0;
};

// A throwaway self-signed certificate for 127.0.0.1 made with the openssl command; false when
// the command is not there or fails.
inline bool makeLoopbackCertificate(const QString& certFile, const QString& keyFile) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) return false;
    QProcess p;
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                      keyFile, QStringLiteral("-out"), certFile, QStringLiteral("-days"), QStringLiteral("2"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && QFileInfo(certFile).size() > 0;
}

}  // namespace tarven::test
