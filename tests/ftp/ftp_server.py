#!/usr/bin/python3
"""FTP server for the tests: pyftpdlib on 127.0.0.1 with faults switched through a control file.

Faults of uploads and renames: "cut-stor", "cut-page", "stor-short", "stor-refuse", "temp-refuse",
"die-stor" (the whole server ends mid-upload), "rename-refuse", "rnto-refuse", "rnfr-refuse",
"stall-after-aside" (no answer after the page was renamed to a ".brevilo-old-" name), "dele-refuse".
The control file holds fault words separated by commas (or nothing) and is read before every
command; "stall" and "stall-data" may name a file ("stall:gear.html") to hit only transfers of a
path that contains that name, so a test can change the faults while the server runs. Every command line received is appended to
<control>.commands (the password masked), so a test can check what its client sent.
"""
import argparse
import logging
import os
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer


def read_fault(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


def first_part(data):
    """At least one byte of a non-empty transfer, at most half of it."""
    return data[:max(1, len(data) // 2)] if data else data


class CuttingDTP(DTPHandler):
    """Data connection that can end a transfer by dropping both connections without a reply."""

    def handle_read(self):
        if getattr(self.cmd_channel, "die_transfer", False):
            # The server dies mid-upload: a part of the file stays on its disk, and nobody answers.
            try:
                chunk = self.recv(self.ac_in_buffer_size)
            except RetryError:
                return None
            self.file_obj.write(first_part(chunk))
            self.file_obj.flush()
            os._exit(1)
        if not self.cmd_channel.cut_transfer:
            return super().handle_read()
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except RetryError:
            return None
        if chunk and not self._closed:
            self.file_obj.write(first_part(chunk))
        self.drop_session()
        return None

    handle_read_event = handle_read  # the base class binds its own handle_read here

    def readable(self):
        # A frozen upload is no longer read: the client's bytes pile up unread.
        return not self.cmd_channel.frozen and super().readable()

    def close_when_done(self):
        # A frozen download holds its connection open after what it sent, without the end.
        if not self.cmd_channel.frozen:
            super().close_when_done()

    def handle_close(self):
        if self.cmd_channel.cut_transfer:
            self.drop_session()
        elif self.cmd_channel.stalled:
            self.close()  # the client gave up; a stalled server still says nothing
        else:
            super().handle_close()

    def drop_session(self):
        self.close()
        self.cmd_channel.close()


class FaultyHandler(FTPHandler):
    dtp_handler = CuttingDTP
    control = ""
    fault = ""
    faults = set()
    cut_transfer = False
    stalled = False
    frozen = False  # the data connection stays open and moves nothing more

    def pre_process_command(self, line, cmd, arg):
        with open(self.control + ".commands", "a") as log:
            log.write(("PASS ***" if cmd == "PASS" else line) + "\n")
        if self.stalled:
            return
        self.fault = read_fault(self.control)
        self.faults = set(self.fault.split(","))
        if "stall-after-aside" in self.faults and getattr(self, "moved_aside", False):
            self.stalled = True  # the page was moved aside; nothing more is answered
            return
        if "stall-reply" in self.faults and cmd not in ("USER", "PASS"):
            self.stalled = True  # the command is taken and never answered
            return
        super().pre_process_command(line, cmd, arg)

    def respond(self, resp, *args, **kwargs):
        if not self.stalled:
            super().respond(resp, *args, **kwargs)

    def hits(self, word, path):
        """Whether the fault word holds for a transfer of this path."""
        return word in self.faults or any(
            f.startswith(word + ":") and f[len(word) + 1:] in path for f in self.faults)

    def ftp_PASS(self, line):
        if "login" in self.faults:
            return self.respond("530 Login incorrect.")
        return super().ftp_PASS(line)

    def ftp_SIZE(self, path):
        if "size-refuse" in self.faults:
            return self.respond("502 SIZE not implemented.")
        return super().ftp_SIZE(path)

    def ftp_RETR(self, file):
        self.cut_transfer = False
        if "missing" in self.faults:
            return self.respond("550 No such file or directory.")
        if self.hits("stall", file):
            self.stalled = True
            return None
        self.frozen_file = self.hits("stall-data", file)
        return super().ftp_RETR(file)

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        if cmd == "RETR" and getattr(self, "frozen_file", False):
            self.frozen = True
            data, isproducer = first_part(file.read()), False
        if cmd == "RETR" and "trickle" in self.faults:
            # One byte every 0.3 s, on a connection that stays open: never quite silent.
            content = file.read()
            self.frozen = True
            super().push_dtp_data(content[:1], False, file, cmd)

            def drip(at):
                if self.data_channel is not None and at < len(content):
                    self.data_channel.push(content[at:at + 1])
                    self.ioloop.call_later(0.3, drip, at + 1)

            self.ioloop.call_later(0.3, drip, 1)
            return
        if cmd == "RETR" and "cut-retr" in self.faults:
            # The file is already positioned after any REST; send half of what remains.
            self.cut_transfer = True
            data, isproducer = first_part(file.read()), False
        super().push_dtp_data(data, isproducer, file, cmd)

    def ftp_STOR(self, file, mode="w"):
        temporary = ".brevilo-upload-" in file
        if "stor-refuse" in self.faults or ("temp-refuse" in self.faults and temporary):
            return self.respond("553 Upload refused.")
        if self.hits("stall", file):
            self.stalled = True
            return None
        stored = super().ftp_STOR(file, mode)
        self.frozen = stored is not None and self.hits("stall-data", file)
        # cut-stor cuts every store; cut-page the next store under the page's own name only.
        cut_page = stored is not None and "cut-page" in self.faults and not temporary
        if cut_page:
            with open(self.control, "w") as f:
                f.write(",".join(sorted(self.faults - {"cut-page"})))
        self.cut_transfer = stored is not None and ("cut-stor" in self.faults or cut_page)
        self.short_store = stored is not None and "stor-short" in self.faults
        self.die_transfer = stored is not None and "die-stor" in self.faults
        return stored

    def on_file_received(self, file):
        if getattr(self, "short_store", False):
            # The server keeps less than it was sent and still says the transfer is complete.
            with open(file, "r+b") as f:
                f.truncate(max(0, f.seek(0, 2) - 1))

    def ftp_RNFR(self, path):
        if "rnfr-refuse" in self.faults:
            return self.respond("550 Renaming is not allowed here.")
        return super().ftp_RNFR(path)

    def ftp_RNTO(self, path):
        if "rename-refuse" in self.faults and self._rnfr and self.fs.lexists(path):
            self._rnfr = None
            return self.respond("550 Rename destination exists.")
        if "rnto-refuse" in self.faults:
            self._rnfr = None
            return self.respond("550 Permission denied.")
        self.moved_aside = ".brevilo-old-" in path
        return super().ftp_RNTO(path)

    def ftp_DELE(self, path):
        if "dele-refuse" in self.faults:
            return self.respond("550 Deleting is not allowed here.")
        return super().ftp_DELE(path)

    def ftp_QUIT(self, line):
        if "quit-fail" not in self.faults:
            return super().ftp_QUIT(line)
        self.respond("500 Quit refused.")
        self.close_when_done()
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--certificate", help="PEM file with the certificate and its key: FTP over TLS")
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FaultyHandler
    if args.certificate:
        # TLS on both connections, required: a client that will not AUTH TLS cannot log in.
        # The faults that cut data connections need the plain handler's data class; not over TLS.
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class TlsDTP(TLS_DTPHandler):
            # curl opens the data connection and starts TLS before it sends RETR: take the
            # handshake at once instead of dropping the connection when the download begins.
            def readable(self):
                return self._ssl_accepting or super().readable()

        class TlsFaultyHandler(FaultyHandler, TLS_FTPHandler):
            dtp_handler = TlsDTP
            certfile = args.certificate
            tls_control_required = True
            tls_data_required = True
            loaded = None

            def ftp_AUTH(self, line):
                # A certificate file written anew is taken from the next connection on, so that a
                # test can change the server's identity on the port the client trusted it for.
                stamp = os.stat(self.certfile).st_mtime_ns
                if stamp != TlsFaultyHandler.loaded:
                    TlsFaultyHandler.ssl_context = None
                    TlsFaultyHandler.loaded = stamp
                self.ssl_context = self.get_ssl_context()
                return super().ftp_AUTH(line)

        handler = TlsFaultyHandler
    handler.authorizer = authorizer
    handler.control = args.control
    # Passive ports of its own, below the system's range for outgoing connections: binding one
    # stays quick when thousands of earlier transfers still wait out their closing.
    handler.passive_ports = range(12000, 14000)
    # Started again on the port it had, the server must not wait for the old connections to end.
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(64)
    server = FTPServer(listener, handler)
    print("PORT %d" % server.address[1], flush=True)
    # A test killed without its teardown leaves the server behind: it ends with its parent.
    parent = os.getppid()

    def end_with_parent():
        while os.getppid() == parent:
            time.sleep(1.0)
        os._exit(0)

    threading.Thread(target=end_with_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
