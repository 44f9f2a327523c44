#!/usr/bin/env python3
"""quillon-dictd as its clients meet it: Debian's dict client against a server over two
small publications built by quillon-pub, then hostile clients over raw sockets, each
beside a normal client that must still be answered, then SIGTERM with an answer under
way. Exits 0 when every check holds, 1 otherwise, 77 when the dict client is missing."""

import argparse
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

Failures = []


def Check(Name, Condition, Detail=""):
    if not Condition:
        Failures.append(f"{Name}: {Detail}")
        print(f"FAIL {Name}: {Detail}", flush=True)
    else:
        print(f"ok   {Name}", flush=True)


def Build(Bin, Folder, Name, Language, Description, Entries):
    Tab = os.path.join(Folder, Name + ".tab")
    with open(Tab, "w", encoding="utf-8") as File:
        for Headword, Text in Entries:
            File.write(f"{Headword}\t{Text}\n")
    subprocess.run([os.path.join(Bin, "quillon-pub"), "build", "--from", "tab", Tab, "--out",
                    os.path.join(Folder, "Data", Name + ".qld"), "--id", Name, "--language",
                    str(Language), "--description", Description],
                   check=True, stdout=subprocess.DEVNULL)


class TServer:
    def __init__(self, Bin, Data, Env, *Options):
        self.Process = subprocess.Popen(
            [os.path.join(Bin, "quillon-dictd"), "--listen", "127.0.0.1:0", "--data", Data,
             "--no-key-cache", *Options], stdout=subprocess.PIPE, env=Env, text=True)
        Line = self.Process.stdout.readline()
        assert "listening on" in Line, Line
        self.Port = int(Line.rsplit(":", 1)[1])

    def Stop(self):
        if self.Process.poll() is None:
            self.Process.send_signal(signal.SIGTERM)
        return self.Process.wait(timeout=30)


def Connect(Port, Timeout=20):
    Sock = socket.create_connection(("127.0.0.1", Port), timeout=Timeout)
    Reader = Sock.makefile("rb")
    Banner = Reader.readline()
    if not Banner.startswith(b"220 "):
        Sock.close()
        raise ConnectionError(f"no banner: {Banner!r}")
    return Sock, Reader


def ReadAnswer(Reader):
    """The lines of one answer up to its final status line (2xx, 4xx, 5xx)."""
    Lines = []
    InText = False
    while True:
        Line = Reader.readline()
        if not Line:
            return Lines
        Line = Line.rstrip(b"\r\n")
        Lines.append(Line)
        if InText:
            if Line == b".":
                InText = False
            continue
        Code = Line[:3]
        if Code in (b"110", b"111", b"112", b"113", b"114", b"151", b"152"):
            InText = True
        elif Code[:1] in (b"2", b"4", b"5") and Code != b"150":
            return Lines


def Ask(Port, Command):
    Sock, Reader = Connect(Port)
    Sock.sendall(Command.encode() + b"\r\n")
    Lines = ReadAnswer(Reader)
    Sock.close()
    return Lines


def NormalClientAnswered(Port):
    Lines = Ask(Port, "DEFINE en-test house")
    return bool(Lines) and Lines[0].startswith(b"150 1 ") and Lines[-1].startswith(b"250")


def Dict(Port, *Arguments):
    Run = subprocess.run(["dict", "-h", "127.0.0.1", "-p", str(Port), *Arguments],
                         capture_output=True, text=True, timeout=60)
    return Run.returncode, Run.stdout + Run.stderr


def DictClientChecks(Port):
    Status, Out = Dict(Port, "-D")
    Check("dict -D lists every database", Status == 0 and "en-test" in Out and "de-test" in Out
          and "en-more" in Out and "Test English" in Out, Out)
    Status, Out = Dict(Port, "-S")
    Check("dict -S lists the strategies with lemma",
          Status == 0 and all(S in Out for S in ("exact", "prefix", "suffix", "substring", "re",
                                                   "lev", "lemma")), Out)
    Status, Out = Dict(Port, "-I")
    Check("dict -I shows the server", Status == 0 and "quillon-dictd" in Out, Out)
    Status, Out = Dict(Port, "-i", "en-test")
    Check("dict -i shows the database's description", Status == 0 and "Test English" in Out, Out)
    Status, Out = Dict(Port, "-i", "nosuch")
    Check("dict -i of an unknown database fails", Status != 0, Out)
    Status, Out = Dict(Port, "-d", "*", "house")
    Check("dict -d '*' gives the definitions of several databases",
          Status == 0 and "2 definitions found" in Out and "[en-test]" in Out
          and "[en-more]" in Out and "a building to live in" in Out
          and "a family of rulers" in Out, Out)
    Status, Out = Dict(Port, "-d", "de-test", "Haus")
    Check("dict -d with UTF-8 text", Status == 0 and "Gebäude" in Out, Out)
    Status, Out = Dict(Port, "-d", "en-test", ".leading")
    Check("a definition's leading dot survives the dot-stuffing",
          Status == 0 and ".dot at the start" in Out, Out)
    Status, Out = Dict(Port, "-m", "-s", "prefix", "hou")
    Check("dict -m -s prefix", Status == 0 and "house" in Out and "houseboat" in Out
          and "horse" not in Out, Out)
    Status, Out = Dict(Port, "-m", "-s", "suffix", "boat")
    Check("dict -m -s suffix", Status == 0 and "houseboat" in Out and "house " not in Out, Out)
    Status, Out = Dict(Port, "-m", "-s", "re", "^h.*e$")
    Check("dict -m -s re", Status == 0 and "house" in Out and "horse" in Out
          and "houseboat" not in Out, Out)
    Status, Out = Dict(Port, "-m", "-s", "lemma", "houses")
    Check("dict -m -s lemma reduces an English plural", Status == 0 and "house" in Out, Out)
    Status, Out = Dict(Port, "-m", "-s", "lemma", "went")
    Check("dict -m -s lemma reduces an irregular verb", Status == 0 and "go" in Out, Out)
    Status, Out = Dict(Port, "-m", "-s", "lemma", "-d", "de-test", "Häuser")
    Check("dict -m -s lemma reduces a German umlaut plural", Status == 0 and "Haus" in Out, Out)
    Status, Out = Dict(Port, "-d", "en-test", "hose")
    Check("a miss suggests the words one edit away (lev)",
          Status == 21 and "No definitions found" in Out and "house" in Out and "horse" in Out, Out)


def ProtocolChecks(Port):
    Cases = [
        ("unknown command", "FETCH x", b"500"),
        ("missing parameter", "DEFINE en-test", b"501"),
        ("unknown database", "DEFINE nosuch house", b"550"),
        ("unknown strategy", "MATCH * soundex house", b"551"),
        ("bad regular expression", "MATCH * re (", b"501"),
        ("a miss", "DEFINE * zzzz", b"552"),
        ("AUTH is not offered", "AUTH user secret", b"502"),
        ("! gives the first database with a definition", "DEFINE ! house", b"150 1 "),
        ("* with a quoted word", 'DEFINE * "house"', b"150 2 "),
        ("OPTION MIME", "OPTION MIME", b"250"),
        ("STATUS", "STATUS", b"210"),
        ("HELP", "HELP", b"113"),
        ("QUIT", "QUIT", b"221"),
    ]
    for Name, Command, Expected in Cases:
        Lines = Ask(Port, Command)
        Check(f"protocol: {Name}", bool(Lines) and Lines[0].startswith(Expected), Lines[:3])
    # With MIME on, a definition's text begins with its header and a blank line.
    Sock, Reader = Connect(Port)
    Sock.sendall(b"OPTION MIME\r\nDEFINE en-test house\r\n")
    ReadAnswer(Reader)
    Lines = ReadAnswer(Reader)
    Check("MIME headers precede a definition",
          len(Lines) > 4 and Lines[2].lower().startswith(b"content-type: text/plain")
          and b"" in Lines[2:5], Lines[:6])
    Sock.close()


def ResidentMegabytes(Pid):
    with open(f"/proc/{Pid}/status") as File:
        for Line in File:
            if Line.startswith("VmRSS:"):
                return int(Line.split()[1]) / 1024
    return 0.0


def HostileChecks(Server):
    Port = Server.Port
    def Single(Name, Payload, Expected):
        Sock, Reader = Connect(Port)
        Sock.sendall(Payload + b"\r\nSTATUS\r\n")
        First = ReadAnswer(Reader)
        Second = ReadAnswer(Reader)
        Meanwhile = NormalClientAnswered(Port)
        Check(f"hostile: {Name}", bool(First) and First[0].startswith(Expected)
              and bool(Second) and Second[0].startswith(b"210") and Meanwhile,
              (First[:1], Second[:1], Meanwhile))
        Sock.close()

    Single("a 4 MB line gets 500 and the connection lives", b"DEFINE * " + b"x" * (4 << 20), b"500")
    Single("binary bytes", b"DEFINE * \xff\xfe\x80", b"501")
    Single("a NUL", b"DEFINE * ho\x00use", b"501")
    Single("an unterminated quote", b'DEFINE * "house', b"501")
    Single("a line of 1,022 bytes is still a command", b"CLIENT " + b"y" * 1015, b"250")

    # Clients that pipeline costly matches (each bounded by the server's time budget)
    # take the answer threads only while nobody else waits: a new client's command goes
    # before their further ones.
    Ask(Port, "MATCH slow exact x")  # its headwords read before the clock starts
    Hogs = [Connect(Port, Timeout=120) for _ in range(3)]
    for Hog, _ in Hogs:
        Hog.sendall(b"MATCH slow re ^(a|a)*(a|a)*(a|a)*$\r\n" * 4)
    time.sleep(0.5)
    Start = time.monotonic()
    Answered = NormalClientAnswered(Port)
    Took = time.monotonic() - Start
    Check("hostile: a normal client is answered beside clients that pipeline costly matches",
          Answered and Took < 4.5, Took)
    Codes = [ReadAnswer(Reader)[0][:3] for _, Reader in Hogs for _ in range(4)]
    Check("hostile: the costly matches are answered too", Codes == [b"552"] * 12, Codes)
    for Hog, _ in Hogs:
        Hog.close()

    # 10,000 pipelined commands, answered in order (two words alternate).
    Sock, Reader = Connect(Port, Timeout=120)
    Words = [b"house", b"go"] * 5000
    Sock.sendall(b"".join(b"DEFINE en-test " + W + b"\r\n" for W in Words))
    InOrder = True
    for Word in Words:
        Lines = ReadAnswer(Reader)
        if len(Lines) < 2 or not Lines[1].startswith(b'151 "' + Word + b'"'):
            InOrder = False
            break
    Check("hostile: 10,000 pipelined commands are answered in order", InOrder)
    Sock.close()

    # A client that sends much and never reads: once the kernel's buffers are full it can
    # send no more, the server's memory stays bounded, the others are served, and it is
    # timed out.
    Before = ResidentMegabytes(Server.Process.pid)
    Silent = socket.create_connection(("127.0.0.1", Port))
    Silent.setblocking(False)
    Burst = b"DEFINE * house\r\n" * 1000
    LastProgress = time.time()
    Deadline = time.time() + 60
    while time.time() < Deadline and time.time() - LastProgress < 1.5:
        try:
            if Silent.send(Burst) > 0:
                LastProgress = time.time()
        except BlockingIOError:
            time.sleep(0.05)
    Grown = ResidentMegabytes(Server.Process.pid) - Before
    Check("hostile: a client that never reads is no longer read, its answers bounded",
          time.time() < Deadline and Grown < 64, Grown)
    Check("hostile: a normal client is answered beside one that never reads",
          NormalClientAnswered(Port))

    # 500 idle connections: a normal client is answered; one more from the address is
    # refused; the idle ones are timed out.
    Idle = [Connect(Port) for _ in range(500)]
    Check("hostile: a normal client is answered beside 500 idle connections",
          NormalClientAnswered(Port) and NormalClientAnswered(Port))
    Extra = []
    Refused = False
    for _ in range(30):
        Sock = socket.create_connection(("127.0.0.1", Port), timeout=10)
        Line = Sock.makefile("rb").readline()
        Extra.append(Sock)
        if Line.startswith(b"420"):
            Refused = True
            break
    Check("hostile: connections past the per-address limit get 420", Refused)
    time.sleep(4)
    TimedOut = 0
    for Sock, Reader in Idle:
        Sock.settimeout(10)
        try:
            Line = Reader.readline()
            if Line.startswith(b"421") or Line == b"":
                TimedOut += 1
        except OSError:
            TimedOut += 1
        Sock.close()
    for Sock in Extra:
        Sock.close()
    Check("hostile: 500 idle connections are timed out", TimedOut == 500, TimedOut)
    # It is timed out once its unsent answers reached their cap and nothing moved for the
    # idle time (slower builds take longer to fill the cap).
    Deadline = time.time() + 120
    while True:
        Status = Ask(Port, "STATUS")
        if (Status and b"connections 1," in Status[0]) or time.time() > Deadline:
            break
        time.sleep(0.5)
    Check("hostile: the client that never read was timed out too",
          bool(Status) and b"connections 1," in Status[0], Status)
    Silent.close()
    Check("a normal client is answered after them", NormalClientAnswered(Port))


def RateCheck(Bin, Data, Env):
    Server = TServer(Bin, Data, Env, "--commands-per-second", "200")
    try:
        Sock, Reader = Connect(Server.Port)
        Start = time.monotonic()
        Sock.sendall(b"STATUS\r\n" * 600)
        Answered = sum(1 for _ in range(600) if ReadAnswer(Reader)[0].startswith(b"210"))
        Took = time.monotonic() - Start
        Check("commands past the rate wait for their turn and are answered",
              Answered == 600 and Took >= 1.5, (Answered, Took))
        Sock.close()
    finally:
        Server.Stop()


def NoEngineCheck(Bin, Folder, Data, Env):
    """A server whose engines cannot start (its settings folder is open to everybody)
    ends with an error instead of refusing every command while it looks alive."""
    Open = os.path.join(Folder, "open-config")
    os.makedirs(Open)
    os.chmod(Open, 0o777)
    Server = TServer(Bin, Data, dict(Env, XDG_CONFIG_HOME=Open))
    try:
        Status = Server.Process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        Status = None
    Server.Stop()
    Check("a server without an engine ends with status 1", Status == 1, Status)


def DrainCheck(Bin, Data, Env):
    Server = TServer(Bin, Data, Env)
    Sock, Reader = Connect(Server.Port)
    Sock.sendall(b"MATCH * re .*\r\nSTATUS\r\n")
    time.sleep(0.05)
    Server.Process.send_signal(signal.SIGTERM)
    Status = Server.Process.wait(timeout=30)
    Lines = []
    while True:
        Line = Reader.readline()
        if not Line:
            break
        Lines.append(Line.rstrip(b"\r\n"))
    Check("SIGTERM lets the answer under way finish, says 421 and ends",
          Status == 0 and bool(Lines) and Lines[0].startswith(b"152") and b"250 ok" in Lines
          and Lines[-1].startswith(b"421"), (Status, Lines[:1], Lines[-2:]))


def FreePort():
    with socket.socket() as Sock:
        Sock.bind(("127.0.0.1", 0))
        return Sock.getsockname()[1]


def LookUpThrough(Port):
    """One lookup on a connection of its own, as a client does it: a connection refused,
    closed or told 421 (a server going away) is tried again a little later, three times."""
    Seen = []
    for Wait in (0, 0.2, 0.5, 1):
        time.sleep(Wait)
        try:
            Lines = Ask(Port, "DEFINE en-test house")
        except OSError as Error:
            Seen.append(str(Error))
            continue
        if Lines and Lines[0].startswith(b"150"):
            return True
        Seen.append(Lines[:1])
    print("not answered:", Seen, flush=True)
    return False


def FailoverCheck(Bin, Folder, Data, Env):
    """Two servers behind HAProxy on loopback; one is stopped while lookups go on."""
    if shutil.which("haproxy") is None:
        print("haproxy is not installed")
        return 77
    First = TServer(Bin, Data, Env)
    Second = TServer(Bin, Data, Env)
    Front = FreePort()
    Config = os.path.join(Folder, "haproxy.cfg")
    with open(Config, "w") as File:
        File.write(f"""global
  maxconn 1000
defaults
  mode tcp
  timeout connect 2s
  timeout client 30s
  timeout server 30s
  timeout check 2s
  retries 3
  option redispatch
frontend dict
  bind 127.0.0.1:{Front}
  default_backend servers
backend servers
  balance roundrobin
  option tcp-check
  tcp-check connect
  tcp-check expect string 220
  tcp-check send QUIT\r\n
  tcp-check expect string 221
  server one 127.0.0.1:{First.Port} check inter 300ms fall 2 rise 1
  server two 127.0.0.1:{Second.Port} check inter 300ms fall 2 rise 1
""")
    Proxy = subprocess.Popen(["haproxy", "-db", "-f", Config], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        Deadline = time.time() + 10
        while time.time() < Deadline:
            try:
                if Ask(Front, "STATUS")[0].startswith(b"210"):
                    break
            except (OSError, IndexError):
                time.sleep(0.2)
        Answered = 0
        for I in range(300):
            if I == 100:
                First.Process.send_signal(signal.SIGTERM)
            if LookUpThrough(Front):
                Answered += 1
        Check("every lookup through HAProxy is answered while one server stops",
              Answered == 300, Answered)
        Check("the stopped server ended by SIGTERM", First.Process.wait(timeout=30) == 0)
        Check("the other server still runs", Second.Process.poll() is None, Second.Process.poll())
    finally:
        Proxy.terminate()
        Proxy.wait(timeout=30)
        First.Stop()
        Second.Stop()
    return 0


def main():
    Parser = argparse.ArgumentParser()
    Parser.add_argument("--bin", required=True)
    Parser.add_argument("--failover", action="store_true",
                        help="only the HAProxy failover check")
    Arguments = Parser.parse_args()
    if not Arguments.failover and shutil.which("dict") is None:
        print("the dict client is not installed")
        return 77
    Soft, Hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(Hard, 4096), Hard))
    with tempfile.TemporaryDirectory() as Folder:
        os.makedirs(os.path.join(Folder, "Data"))
        Env = dict(os.environ, HOME=Folder, XDG_CONFIG_HOME=os.path.join(Folder, "config"),
                   XDG_CACHE_HOME=os.path.join(Folder, "cache"))
        Build(Arguments.bin, Folder, "en-test", 9, "Test English", [
            ("house", "a building to live in"),
            ("houseboat", "a boat to live on"),
            ("horse", "an animal to ride"),
            ("go", "to move along"),
            (".leading", ".dot at the start"),
        ])
        Build(Arguments.bin, Folder, "en-more", 9, "More English", [
            ("house", "a family of rulers"),
        ])
        # Headwords on which a backtracking pattern takes the server's whole budget.
        Build(Arguments.bin, Folder, "slow", 9, "Slow to match",
              [("a" * 40 + "b" + str(I), "x") for I in range(20000)])
        Build(Arguments.bin, Folder, "de-test", 7, "Test German", [
            ("Haus", "ein Gebäude zum Wohnen"),
        ])
        Data = os.path.join(Folder, "Data")
        if Arguments.failover:
            if FailoverCheck(Arguments.bin, Folder, Data, Env) == 77:
                return 77
            return 1 if Failures else 0
        Server = TServer(Arguments.bin, Data, Env, "--idle-timeout", "3", "--max-per-address",
                         "510", "--commands-per-second", "100000")
        try:
            DictClientChecks(Server.Port)
            ProtocolChecks(Server.Port)
            HostileChecks(Server)
        finally:
            Status = Server.Stop()
        Check("the server ends by SIGTERM with status 0", Status == 0, Status)
        RateCheck(Arguments.bin, Data, Env)
        DrainCheck(Arguments.bin, Data, Env)
        NoEngineCheck(Arguments.bin, Folder, Data, Env)
    if Failures:
        print(f"{len(Failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
