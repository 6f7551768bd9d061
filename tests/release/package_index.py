"""A Python package index on 127.0.0.1 for the release tests: it takes
uploads as PyPI's upload API does (a multipart form with the file and its
metadata, checked against each other) and serves what it took as a simple
repository (/simple/NAME/, links with their sha256), the way pip and pipx
read an index.

    index = PackageIndex(folder); index.start()
    index.upload_url    # for tools/publish --pypi-upload-url
    index.simple_url    # for pip --index-url
    index.stop()
"""

import email.parser
import email.policy
import hashlib
import html
import http.server
import os
import re
import threading


def normalized(name):
    return re.sub(r"[-_.]+", "-", name).lower()


class PackageIndex:
    def __init__(self, folder):
        self.folder = folder
        # What each upload's form said, for the tests to look at.
        self.uploads = []
        os.makedirs(folder, exist_ok=True)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self.handler())
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.upload_url = base + "/legacy/"
        self.simple_url = base + "/simple/"

    def start(self):
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def files(self, project):
        return sorted(f for f in os.listdir(self.folder)
                      if normalized(f.split("-")[0]) == normalized(project))

    def sha256(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def handler(self):
        index = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, code, body, content_type="text/plain"):
                self.send_response(code)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                if self.path != "/legacy/":
                    return self.answer(404, b"no such upload URL")
                body = self.rfile.read(int(self.headers["Content-Length"]))
                message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                    b"Content-Type: " + self.headers["Content-Type"].encode() + b"\r\n\r\n" + body)
                form, content, file_name = {}, None, None
                for part in message.iter_parts():
                    name = part.get_param("name", header="content-disposition")
                    if name == "content":
                        content, file_name = part.get_payload(decode=True), part.get_filename()
                    else:
                        form.setdefault(name, []).append(part.get_content())
                one = {k: v[0] for k, v in form.items()}
                if one.get(":action") != "file_upload" or content is None:
                    return self.answer(400, b"not a file upload")
                if hashlib.sha256(content).hexdigest() != one.get("sha256_digest"):
                    return self.answer(400, b"sha256_digest does not match the file")
                if not file_name.startswith(one["name"].replace("-", "_") + "-" + one["version"] + "-"):
                    return self.answer(400, b"the file name does not match name and version")
                path = os.path.join(index.folder, os.path.basename(file_name))
                if os.path.exists(path):
                    return self.answer(400, b"File already exists")
                with open(path, "wb") as f:
                    f.write(content)
                index.uploads.append(form)
                self.answer(200, b"OK")

            def do_GET(self):
                parts = self.path.split("?")[0].strip("/").split("/")
                if parts[0] == "simple" and len(parts) == 2:
                    links = "".join('<a href="/files/%s#sha256=%s">%s</a>\n'
                                    % (html.escape(f), index.sha256(f), html.escape(f))
                                    for f in index.files(parts[1]))
                    if not links:
                        return self.answer(404, b"no such project")
                    page = "<!DOCTYPE html>\n<html><body>\n%s</body></html>\n" % links
                    return self.answer(200, page.encode(), "text/html")
                if parts[0] == "files" and len(parts) == 2 and parts[1] in os.listdir(index.folder):
                    with open(os.path.join(index.folder, parts[1]), "rb") as f:
                        return self.answer(200, f.read(), "application/octet-stream")
                self.answer(404, b"not found")

        return Handler
