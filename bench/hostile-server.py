#!/usr/bin/env python3
"""A hostile HTTP peer on a loopback port, for bench/hostile-peers.sh. Answers every request
in one way, never holding what it sends:
  huge       200, chunked, 1 GiB of a JSON-looking body, as fast as the peer reads
  announced  200, Content-Length 1 GiB, then the body as fast as the peer reads
  drip       200, Content-Length 100000, then one byte a second
  many       200, a JSON answer of 100,000 models (Ollama) or events (the parent's routes)
  garbage    bytes that are not HTTP, then close
Prints the port it listens on, then serves until killed."""
import socket, sys, threading, time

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

def serve(conn):
    try:
        request = b''
        while b'\r\n\r\n' not in request:
            data = conn.recv(65536)
            if not data:
                return
            request += data
        path = request.split(b' ')[1] if b' ' in request else b'/'
        if mode == 'huge':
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
    except OSError:
        pass
    finally:
        conn.close()

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', int(sys.argv[2]) if len(sys.argv) > 2 else 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
