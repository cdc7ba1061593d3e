// A small blocking TCP client: connect by host name, write, receive, close and
// the last error as a Windows socket error number. Every wait is bounded: the
// name lookup runs on a worker thread that the caller stops waiting for at the
// connect limit, and the socket waits are polls, so a silent peer or a slow
// name server ends a call with a time-out instead of hanging it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct addrinfo;

namespace platform {

// Windows socket error numbers that callers and messages depend on.
enum WsaError : int {
    kWsaNoError = 0,
    kWsaEINTR = 10004,
    kWsaEBADF = 10009,
    kWsaEACCES = 10013,
    kWsaEFAULT = 10014,
    kWsaEINVAL = 10022,
    kWsaEMFILE = 10024,
    kWsaEWOULDBLOCK = 10035,
    kWsaEINPROGRESS = 10036,
    kWsaEALREADY = 10037,
    kWsaENOTSOCK = 10038,
    kWsaEDESTADDRREQ = 10039,
    kWsaEMSGSIZE = 10040,
    kWsaEPROTOTYPE = 10041,
    kWsaENOPROTOOPT = 10042,
    kWsaEPROTONOSUPPORT = 10043,
    kWsaEOPNOTSUPP = 10045,
    kWsaEAFNOSUPPORT = 10047,
    kWsaEADDRINUSE = 10048,
    kWsaEADDRNOTAVAIL = 10049,
    kWsaENETDOWN = 10050,
    kWsaENETUNREACH = 10051,
    kWsaENETRESET = 10052,
    kWsaECONNABORTED = 10053,
    kWsaECONNRESET = 10054,
    kWsaENOBUFS = 10055,
    kWsaEISCONN = 10056,
    kWsaENOTCONN = 10057,
    kWsaESHUTDOWN = 10058,
    kWsaETIMEDOUT = 10060,
    kWsaECONNREFUSED = 10061,
    kWsaEHOSTDOWN = 10064,
    kWsaEHOSTUNREACH = 10065,
    kWsaNOTINITIALISED = 10093,
    kWsaHOST_NOT_FOUND = 11001,
    kWsaTRY_AGAIN = 11002,
    kWsaNO_RECOVERY = 11003,
    kWsaNO_DATA = 11004,
};

// The Windows socket error number matching an errno value. An errno value with
// no counterpart maps to 20000 + errno, a number that names no Windows error.
int WsaErrorFromErrno(int err);
// The symbolic name of a Windows socket error number ("WSAECONNRESET"), or ""
// for a number without a name here.
const char* WsaErrorName(int code);

// A server field split into host and port: "host", "host:port", "[v6]",
// "[v6]:port". A bare IPv6 literal (more than one colon) is a host. A port that
// is not a number from 1 to 65535 makes ok false.
struct HostPort {
    std::string host;
    uint16_t port = 0;
    bool ok = false;
};
HostPort SplitHostPort(std::string_view field, uint16_t defaultPort);

struct TcpTimeLimits {
    int connectMs = 30000;  // the name lookup, and then each TCP handshake
    int receiveMs = 60000;  // each receive
    int sendMs = 60000;     // each write, until its bytes are all handed to the system
};

using SteadyTime = std::chrono::steady_clock::time_point;

// Waits until the socket fd is ready for events (POLLIN, POLLOUT) or until
// passes (SteadyTime::max(): no limit); an interrupted wait goes on.
// Returns: 0 when ready (or in error, which the next call on fd reports);
// kWsaETIMEDOUT when until passed; another Windows socket error number when
// the wait itself failed.
int WaitForSocket(int fd, short events, SteadyTime until);

// What carries a connection's bytes once it is started on an open TcpClient
// (TLS): the client's Send and Receive go through it until Close. A layer
// bounds every wait by the time it is given, through WaitForSocket.
class StreamLayer {
public:
    virtual ~StreamLayer() = default;
    // As TcpClient::Send and Receive: bytes written (possibly fewer, -1 when
    // none), bytes read (0 when the peer ended the stream, -1 on failure or
    // time-out); a failure sets error to a Windows socket error number.
    virtual long Send(const void* data, size_t size, SteadyTime until, int& error) = 0;
    virtual long Receive(void* data, size_t size, SteadyTime until, int& error) = 0;
    // Ends the layer's side of the stream without waiting (before the socket closes).
    virtual void Shutdown() = 0;
};

// Looks up host and service as getaddrinfo does (same arguments and result
// codes; the list is released with freeaddrinfo). Replaceable for tests that
// need a slow or failing name server. It runs on a worker thread and may still
// be running after Connect has given up on it, so it must not refer to anything
// that the caller may destroy.
using NameLookup = std::function<int(const std::string& host, const std::string& service,
                                     const addrinfo& hints, addrinfo** out)>;

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();  // closes a connection that is still open
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void SetTimeLimits(const TcpTimeLimits& limits) { limits_ = limits; }
    const TcpTimeLimits& TimeLimits() const { return limits_; }
    // No call waits past deadline, whatever its own limit leaves; a call made
    // after it still does what it can without waiting. Kept for the client's
    // life.
    void SetDeadline(SteadyTime deadline) { deadline_ = deadline; }
    // Name lookup for host names (numeric addresses need none); null restores
    // the system's getaddrinfo.
    void SetNameLookup(NameLookup lookup) { lookup_ = std::move(lookup); }

    // Creates an unconnected IPv4 stream socket. A connect to an address of
    // another family replaces it with one of that family.
    bool Create();
    // Connects to a host name or numeric address; tries every address the name
    // resolves to until one accepts. TCP_NODELAY is set on the connection. A
    // lookup that fails gives one of the WSAHOST_NOT_FOUND group of errors; one
    // that takes longer than the connect limit gives kWsaETIMEDOUT.
    bool Connect(const std::string& host, uint16_t port);
    // One write: hands every byte to the system unless the connection fails or
    // the time limit passes. Returns the bytes written (possibly fewer than
    // asked for), or -1 when nothing could be written.
    long Send(const void* data, size_t size);
    // One receive of at most size bytes. Returns the byte count, 0 when the peer
    // closed the connection, -1 on failure or time-out (see LastError).
    long Receive(void* data, size_t size);
    // The same, waiting no longer than until (instead of the receive limit):
    // for a caller that bounds several receives together.
    long Receive(void* data, size_t size, SteadyTime until);
    // Shuts the layer down (when one was started) and closes the socket.
    void Close();

    // From now on Send and Receive go through layer (a TLS session started on
    // Descriptor()); Close and Create end it. Null removes it.
    void StartLayer(std::unique_ptr<StreamLayer> layer) { layer_ = std::move(layer); }
    bool HasLayer() const { return layer_ != nullptr; }
    // The connected socket, for a layer to run on; -1 when not open.
    int Descriptor() const { return fd_; }
    // The earlier of now + ms and the deadline.
    SteadyTime Within(int ms) const;

    bool IsOpen() const { return fd_ >= 0; }
    // Windows socket error number of the last failed call (kWsaETIMEDOUT after a
    // time-out).
    int LastError() const { return lastError_; }

private:
    bool WaitUntil(short events, SteadyTime until);
    bool ConnectOne(const void* addr, unsigned addrLen, int family);
    // getaddrinfo's result code, or kLookupTimedOut.
    int Lookup(const std::string& host, const std::string& service, addrinfo** list);

    int fd_ = -1;
    int family_ = 0;
    int lastError_ = 0;
    TcpTimeLimits limits_;
    SteadyTime deadline_ = SteadyTime::max();
    NameLookup lookup_;
    std::unique_ptr<StreamLayer> layer_;
};

}  // namespace platform
