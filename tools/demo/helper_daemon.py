"""The simulated helper daemon: plain HTTP on 127.0.0.1:18082.

  GET /uninstall?productid=..&username=..&homefolder=..&...   -> a new task identifier
  GET /check_status?uuid=..                                   -> the task's next status word

A task walks through its status words one poll at a time and then keeps the last one. By default
that is Pending, Running and then Success when the user's simulated machine (found through
"homefolder") has a receipt for the package, which the task removes, or Aborted when it has none.
Every request is appended to <dir>/daemon.log as JSON: {"path": ..., "query": ...}.
"""

import argparse
import http.server
import json
import os
import sys
import threading
import urllib.parse
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simmac  # noqa: E402


class Tasks:
    def __init__(self, statuses):
        self.statuses = statuses
        self.lock = threading.Lock()
        self.tasks = {}

    def add(self, product_id, home):
        task_id = str(uuid.uuid4())
        machine = simmac.Machine(home) if home else None
        if self.statuses:
            words = list(self.statuses)
        else:
            installed = machine is not None and machine.receipt(product_id) is not None
            words = ["Pending", "Running", "Success" if installed else "Aborted"]
        with self.lock:
            self.tasks[task_id] = {"words": words, "product": product_id, "machine": machine}
        return task_id

    def next_status(self, task_id):
        with self.lock:
            task = self.tasks.get(task_id)
            if task is None:
                return "UUID is invalid"
            word = task["words"].pop(0) if len(task["words"]) > 1 else task["words"][0]
        if word == "Success" and task["machine"] is not None:
            task["machine"].forget_receipt(task["product"])
        return word


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "OrlumoHelperDaemon/1.0"

    def log_message(self, format, *args):
        pass

    def reply(self, body):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": parts.path, "query": parts.query}) + "\n")
        query = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
        if parts.path == "/uninstall":
            task_id = self.server.tasks.add(query.get("productid", ""), query.get("homefolder"))
            self.reply(task_id + self.server.uuid_suffix)
        elif parts.path == "/check_status":
            self.reply(self.server.tasks.next_status(query.get("uuid", "")))
        else:
            self.send_error(404)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dir", required=True, help="folder for daemon.log")
    parser.add_argument("--port", type=int, default=18082)
    parser.add_argument("--statuses", default="",
                        help="comma-separated status words every task walks through")
    parser.add_argument("--uuid-suffix", default="",
                        help="text appended to every task identifier (for example a line feed)")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.tasks = Tasks([word for word in options.statuses.split(",") if word])
    server.uuid_suffix = options.uuid_suffix.encode().decode("unicode_escape")
    server.log_path = os.path.join(options.dir, "daemon.log")
    server.log_lock = threading.Lock()
    server.serve_forever()


if __name__ == "__main__":
    main()
