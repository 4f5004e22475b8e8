"""A language server spoken to as an editor speaks to it, over its
standard input and output: requests and their answers, notifications, and
the server's own requests, each answered with success and kept in
`requests`. The preview's test and bench/bench_lsp.py drive kwndx-lsp
through it."""

import json
import subprocess


class Client:
    """The server `server`, started with `environment` (None: this one's)."""

    def __init__(self, server, environment=None):
        self.process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
        self.number = 0
        self.requests = []  # the server's own

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            head += self.process.stdout.read(1)
        return json.loads(self.process.stdout.read(int(head.split(b":")[1])))

    def request(self, method, params):
        self.number += 1
        self.send({"jsonrpc": "2.0", "id": self.number, "method": method, "params": params})
        while True:
            message = self.receive()
            if "method" in message and "id" in message:
                self.requests.append(message)
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": {"success": True}})
            elif message.get("id") == self.number:
                return message

    def requests_at_once(self, asked):
        """The requests sent together, then their answers awaited."""
        first = self.number + 1
        for method, params in asked:
            self.number += 1
            self.send({"jsonrpc": "2.0", "id": self.number, "method": method, "params": params})
        waiting = set(range(first, self.number + 1))
        while waiting:
            message = self.receive()
            waiting.discard(message.get("id"))

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def end(self):
        """Shuts the server down; its exit status."""
        self.request("shutdown", None)
        self.notify("exit", {})
        status = self.process.wait(timeout=30)
        self.process.stdin.close()
        self.process.stdout.close()
        return status
