#!/usr/bin/env python3
"""A hostile HTTP peer on a loopback port, for bench/hostile-peers.sh. Answers every request
in one way, never holding what it sends:
  huge       200, chunked, 1 GiB of a JSON-looking body, as fast as the peer reads
  announced  200, Content-Length 1 GiB, then the body as fast as the peer reads
  drip       200, Content-Length 100000, then one byte a second
  many       200, a JSON answer of 100,000 models (Ollama) or events (the parent's routes)
  garbage    bytes that are not HTTP, then close
  gzip       200, Content-Encoding gzip, a body that does not inflate
  endless    200, chunked, one chunk announced as 2^60 bytes, sent as fast as the peer reads
  keys       200, one object of distinct keys filling the body bound (8 MiB, Ollama 4 MiB)
  nest       200, the body bound filled with "["
  apps       200, 60,000 catalog applications (the parent's routes; Ollama: 60,000 models)
  longtext   200, a valid answer whose texts are 7 MiB (Ollama 3 MiB) with direction overrides
  redirect   302 to the same path on this server, and 307 to an address off this machine
  http10     HTTP/1.0 200, the valid answer ended only by the close (shown)
  headers    200, 100,000 header lines, then the valid answer
  longheader 200, one header line of 100 MiB, sent as fast as the peer reads, then the valid answer
  status     a status line that never ends, sent as fast as the peer reads
  surrogate  the valid answer with a lone surrogate escape (\ud800) in its first name
  nul        the valid answer with an escaped NUL (\u0000) in its first name (shown)
  rawnul     the valid answer with a raw NUL byte in its first name
  inf        the valid answer with 1e999 as its first figure (memory in use, a model's size)
  negzero    the valid answer with -0 as that figure (shown)
  big        the valid answer with 18446744073709551616 as that figure
  twice      the valid answer with its first key given twice, first as another type (the
             child takes the last; Ollama's reader refuses a wrong type anywhere)
  trailing   the valid answer (Content-Length), then 64 MiB more, as fast as the peer reads (shown)
  reset      200, chunked, a chunk cut short, then a reset (RST) of the connection
  tls        the start of a TLS ServerHello, as a TLS server answers on this port
  valid      the valid answer from the first request on
With a folder of valid answers as the third argument, each path's first request gets the
valid answer from that folder ("snapshot", "events", "applications", "ps"), the next three
the hostile answer, and every later one the valid answer again: a peer that turns hostile
once it is trusted, so that a bench sees whether the next valid answer is shown.
Prints the port it listens on, then serves until killed. On its standard error, a line per
exchange once the peer has let go of it: "<path> <n> <ms> <outcome>", n the path's n-th
request, ms from the request's arrival until the peer closed or reset the connection."""
import os, re, socket, struct, sys, threading, time

mode = sys.argv[1]
GIB = 1 << 30
CHUNK = b'[' * 65536

def many(path):
    if path.startswith(b'/api/ps'):
        items = b','.join(b'{"name":"m%d","size":1,"size_vram":0}' % i for i in range(100000))
        return b'{"models":[' + items + b']}'
    items = b','.join(b'{"id":"6F1C2A3B-4D5E-4F60-8A7B-%012X","time":"09:00:00","level":"INFO",'
                      b'"source":"x","title":"t%d","detail":""}' % (i, i) for i in range(100000))
    return b'{"schemaVersion":1,"limit":100,"events":[' + items + b']}'

def bound(path):
    return (4 if path.startswith(b'/api/ps') else 8) << 20

def keys(path):
    body, i = bytearray(b'{'), 0
    while len(body) < bound(path) - 32:
        body += b'"k%d":0,' % i
        i += 1
    return bytes(body) + b'"end":0}'

def apps(path):
    if path.startswith(b'/api/ps'):
        items = b','.join(b'{"name":"m%d"}' % i for i in range(60000))
        return b'{"models":[' + items + b']}'
    items = b','.join(b'{"id":"app%d","displayName":"App %d","isRunning":true,"monitoringSupport":"presenceOnly",'
                      b'"supportMessage":""}' % (i, i) for i in range(60000))
    return b'{"schemaVersion":1,"applications":[' + items + b'],"refreshedAt":"2026-12-17T04:49:23Z"}'

def longtext(path, valid):
    text = '\u202e' + 'x' * ((3 if path.startswith(b'/api/ps') else 7) << 20)
    if path.startswith(b'/api/ps'):
        return b'{"models":[{"name":"' + text.encode() + b'"}]}'
    name = path.split(b'?')[0].rsplit(b'/', 1)[-1].decode()
    body = valid.get(name)
    if body is None:
        return b'{}'
    for key in (b'"name":"', b'"title":"', b'"displayName":"'):
        body = body.replace(key, key + text.encode(), 1)
    return body

FIGURE = re.compile(rb'("(?:memoryUsedBytes|size)":)[0-9]+')
NAME = re.compile(rb'("name":")')

def changed(valid, name, shape):
    body = valid.get(name, b'{}')
    if shape in ('inf', 'negzero', 'big'):
        return FIGURE.sub(lambda m: m.group(1) + {'inf': b'1e999', 'negzero': b'-0',
                                                   'big': b'18446744073709551616'}[shape], body, count=1)
    if shape in ('surrogate', 'nul', 'rawnul'):
        text = {'surrogate': b'\\ud800', 'nul': b'a\\u0000b', 'rawnul': b'a\x00b'}[shape]
        return NAME.sub(lambda m: m.group(1) + text, body, count=1)
    if shape == 'twice':
        key = body[1:].split(b':', 1)[0]
        return b'{' + key + b':"other",' + body[1:]
    return body

def load_valid():
    folder = sys.argv[3] if len(sys.argv) > 3 else None
    valid = {}
    if folder:
        for name in ('snapshot', 'events', 'applications', 'ps'):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                with open(path, 'rb') as f:
                    valid[name] = f.read().strip()
    return valid

VALID = load_valid()
asked = {}
asked_lock = threading.Lock()

def answer(conn, body):
    conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n'
                 b'Connection: close\r\n\r\n' % len(body) + body)

def serve(conn):
    try:
        request = b''
        while b'\r\n\r\n' not in request:
            data = conn.recv(65536)
            if not data:
                return
            request += data
        path = request.split(b' ')[1] if b' ' in request else b'/'
        name = path.split(b'?')[0].rsplit(b'/', 1)[-1].decode()
        arrived = time.monotonic()
        with asked_lock:
            asked[name] = asked.get(name, 0) + 1
            n = asked[name]
            later = VALID and (n == 1 or n > 4 or mode == 'valid')
        outcome = 'valid' if later else mode
        if later:
            answer(conn, VALID.get(name, b'{}'))
        elif mode == 'gzip':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n'
                         b'Content-Length: 100\r\n\r\n' + b'\x1f\x8b' + b'\x00' * 98)
        elif mode == 'endless':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n'
                         b'1000000000000000\r\n')
            while True:
                conn.sendall(CHUNK)
        elif mode == 'keys':
            answer(conn, keys(path))
        elif mode == 'nest':
            answer(conn, b'[' * bound(path))
        elif mode == 'apps':
            answer(conn, apps(path))
        elif mode == 'longtext':
            answer(conn, longtext(path, VALID))
        elif mode == 'huge':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n')
            sent = 0
            while sent < GIB:
                conn.sendall(b'%x\r\n' % len(CHUNK) + CHUNK + b'\r\n')
                sent += len(CHUNK)
            conn.sendall(b'0\r\n\r\n')
        elif mode == 'announced':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n' % GIB)
            for _ in range(GIB // len(CHUNK)):
                conn.sendall(CHUNK)
        elif mode == 'drip':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n')
            while True:
                conn.sendall(b'[')
                time.sleep(1)
        elif mode == 'many':
            body = many(path)
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n'
                         b'Connection: close\r\n\r\n' % len(body) + body)
        elif mode == 'garbage':
            conn.sendall(b'SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n' + b'\x00\xff' * 1000)
        elif mode == 'http10':
            conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n' + VALID.get(name, b'{}'))
        elif mode == 'headers':
            body = VALID.get(name, b'{}')
            conn.sendall(b'HTTP/1.1 200 OK\r\n' + b''.join(b'X-Line: %d\r\n' % i for i in range(100000))
                         + b'Content-Length: %d\r\n\r\n' % len(body) + body)
        elif mode == 'longheader':
            conn.sendall(b'HTTP/1.1 200 OK\r\nX-Long: ')
            for _ in range((100 << 20) // len(CHUNK)):
                conn.sendall(CHUNK)
            body = VALID.get(name, b'{}')
            conn.sendall(b'\r\nContent-Length: %d\r\n\r\n' % len(body) + body)
        elif mode == 'status':
            conn.sendall(b'HTTP/1.1 200 ')
            while True:
                conn.sendall(CHUNK)
        elif mode in ('surrogate', 'nul', 'rawnul', 'inf', 'negzero', 'big', 'twice'):
            answer(conn, changed(VALID, name, mode))
        elif mode == 'trailing':
            answer(conn, VALID.get(name, b'{}'))
            for _ in range((64 << 20) // len(CHUNK)):
                conn.sendall(CHUNK)
        elif mode == 'reset':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n'
                         b'100\r\n{"schemaVersion"')
            time.sleep(0.2)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            conn.close()
            raise OSError('reset')
        elif mode == 'tls':
            conn.sendall(b'\x16\x03\x03\x00\x5a\x02\x00\x00\x56\x03\x03' + os.urandom(32) + b'\x20' + os.urandom(32))
        elif mode == 'redirect':
            # Every other request off this machine (a documentation address), the rest back here.
            where = b'http://192.0.2.1/api/ps' if n % 2 else path
            conn.sendall(b'HTTP/1.1 %s\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n'
                         % (b'307 Temporary Redirect' if n % 2 else b'302 Found', where))
        # Whatever was sent, the exchange lasts until the peer lets go of it.
        conn.shutdown(socket.SHUT_WR)
        conn.settimeout(300)
        while conn.recv(65536):
            pass
    except OSError:
        pass
    finally:
        conn.close()
        if 'arrived' in locals():
            print('%s %d %d %s' % (name or '-', n, (time.monotonic() - arrived) * 1000, outcome), file=sys.stderr, flush=True)

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', int(sys.argv[2]) if len(sys.argv) > 2 else 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
