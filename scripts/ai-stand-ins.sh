# Stand-ins for a machine at AI work, sourced by the screenshot and tree scripts: an Ollama
# server on 127.0.0.1:11434 whose /api/ps lists three loaded models, an "ollama serve"
# process, and "llama-server" and "claude" processes that each keep a little of a core busy,
# so the parent's AI cards and the child's model rows have figures to show.
#
#   ai_stand_ins_start FOLDER   starts them (FOLDER: a scratch folder the caller removes);
#                               $ai_stand_in_llama and $ai_stand_in_claude are then the two
#                               busy processes
#   ai_stand_ins_stop           ends what ai_stand_ins_start started
#
# AI_STAND_IN_BUSY_MS (default 15) is how long each busy process works in every 100 ms;
# AI_STAND_IN_MODELS, when set, is the JSON list /api/ps answers in place of the three models.
#
# The program finds the sampling services only when it starts its own bus beside an install
# (<prefix>/bin next to <prefix>/share/dbus-1/services); see ai_stand_ins_stage.

ai_stand_in_pids=()

# Installs the release build into <build>/stage once, so the program there finds its services.
ai_stand_ins_stage() {  # build-folder
  local build=$1
  cmake --build "$build" -j "${TARVEL_JOBS:-$(nproc)}" >/dev/null
  cmake --install "$build" --prefix "$build/stage" >/dev/null
}

ai_stand_ins_start() {  # folder
  local folder=$1
  if (exec 3<>/dev/tcp/127.0.0.1/11434) 2>/dev/null; then
    echo "something already listens on 127.0.0.1:11434; the stand-in Ollama needs that port" >&2
    return 1
  fi
  mkdir -p "$folder/bin"
  # "serve" idles like an Ollama daemon; anything else works BUSY ms in every 100 ms.
  cat > "$folder/burner.c" <<'C'
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "serve") == 0) for (;;) pause();
  const char* busy = getenv("BUSY");
  int ms = busy ? atoi(busy) : 15;
  if (ms < 1 || ms > 99) ms = 15;
  volatile unsigned long n = 0;
  for (;;) {
    double end = now() + ms / 1000.0;
    while (now() < end) ++n;
    usleep((100 - ms) * 1000);
  }
}
C
  cc -O1 -o "$folder/burner" "$folder/burner.c"
  local name
  for name in ollama llama-server claude; do cp "$folder/burner" "$folder/bin/$name"; done
  cat > "$folder/ollama.py" <<'PY'
import http.server, json, os
MODELS = json.loads(os.environ["AI_STAND_IN_MODELS"]) if os.environ.get("AI_STAND_IN_MODELS") else [
    {"name": "qwen3:8b", "model": "qwen3:8b", "size": 6654289920, "size_vram": 6654289920,
     "details": {"family": "qwen3", "parameter_size": "8.2B", "quantization_level": "Q4_K_M"}, "context_length": 8192},
    {"name": "gemma3:12b", "model": "gemma3:12b", "size": 9876543210, "size_vram": 4938271605,
     "details": {"family": "gemma3", "parameter_size": "12.2B", "quantization_level": "Q4_K_M"}, "context_length": 4096},
    {"name": "llama3.2:3b", "model": "llama3.2:3b", "size": 3435973837, "size_vram": 0,
     "details": {"family": "llama", "parameter_size": "3.2B", "quantization_level": "Q4_K_M"}, "context_length": 2048},
]
BODY = json.dumps({"models": MODELS}).encode()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?")[0] != "/api/ps":
            self.send_error(404); return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)
    def log_message(self, *args): pass
http.server.HTTPServer(("127.0.0.1", 11434), Handler).serve_forever()
PY
  python3 "$folder/ollama.py" & ai_stand_in_pids+=($!)
  "$folder/bin/ollama" serve & ai_stand_in_pids+=($!)
  BUSY=${AI_STAND_IN_BUSY_MS:-15} "$folder/bin/llama-server" & ai_stand_in_llama=$!
  BUSY=${AI_STAND_IN_BUSY_MS:-15} "$folder/bin/claude" & ai_stand_in_claude=$!
  ai_stand_in_pids+=("$ai_stand_in_llama" "$ai_stand_in_claude")
}

ai_stand_ins_stop() {
  local p
  for p in "${ai_stand_in_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${ai_stand_in_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  ai_stand_in_pids=()
}
