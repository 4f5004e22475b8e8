#include "kwndx-lsp/preview_server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/random.h>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "kwndx-lsp/preview_page.h"

namespace {

// How long the page's request for a newer page waits before it is told to
// ask again.
constexpr auto LONGEST_WAIT = std::chrono::seconds(20);

// The page's own script: it asks for each newer page, puts it in place of
// the one shown, and keeps the place at the cursor's topic, or where the
// reader scrolled.
constexpr char PREVIEW_SCRIPT[] = R"JS("use strict";
(function () {
  const script = document.currentScript;
  let version = Number(script.dataset.version);
  // The cursor's moves, counted: a move out of a topic and back is one to
  // follow, though the topic is the same.
  let moved = Number(script.dataset.moved);
  function place(at) {
    const sections = document.querySelectorAll("main > section:not(#preface)");
    if (at >= 0 && sections[at]) sections[at].scrollIntoView();
  }
  async function follow() {
    for (;;) {
      let answer;
      try {
        answer = await fetch("page?after=" + version, { cache: "no-store" });
      } catch (e) {
        return;
      }
      if (answer.status === 204) continue;
      if (answer.status !== 200) return;
      const page = await answer.json();
      version = page.version;
      if (page.html !== undefined) {
        const made = new DOMParser().parseFromString(page.html, "text/html");
        const scrolled = window.scrollY;
        // The head is the same on every page but for the title.
        document.title = made.title;
        document.body.replaceWith(made.body);
        window.scrollTo(0, scrolled);
      }
      if (page.moved !== moved) place(page.topic);
      moved = page.moved;
    }
  }
  place(Number(script.dataset.topic));
  follow();
})();
)JS";

// What the page may load: its own script and its own requests; the page's
// style is inline.
constexpr char PAGE_POLICY[] = "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
                               "img-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string random_token() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t more = getrandom(bytes + got, sizeof bytes - got, 0);
        if (more <= 0) return "";
        got += static_cast<std::size_t>(more);
    }
    std::string token;
    for (unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return token;
}

} // namespace

struct Preview {
    std::string title;
    std::string charset;
    std::string show; // the kwndx-show that makes the page
    std::string token;
    std::string folder; // where the page is made
    int port = -1;
    httplib::Server http;
    std::thread serving;
    std::thread making;

    std::mutex held;
    std::condition_variable changed; // a new page, a new place, or the end
    std::condition_variable asked;   // bytes to make a page of, or the end
    std::string bytes;               // the buffer's bytes last given
    bool bytes_new = false;          // not made into a page yet
    std::string page;                // the page made from them
    std::uint64_t version = 0;       // of the page and the place together
    std::uint64_t page_version = 0;  // the version that last changed the page
    int topic = -1;                  // the cursor's
    std::uint64_t moved = 0;         // how often the cursor went into another topic
    bool ending = false;
};

namespace {

// The page as the browser first loads it: kwndx-show's, with the script.
std::string page_with_script(const Preview& p) {
    std::string tag = "<script src=\"preview.js\" data-version=\"" + std::to_string(p.version) + "\" data-topic=\"" +
                      std::to_string(p.topic) + "\" data-moved=\"" + std::to_string(p.moved) + "\"></script>\n";
    const std::string& page = p.page;
    std::size_t end = page.rfind("</body>");
    if (end == std::string::npos) return page + tag;
    return page.substr(0, end) + tag + page.substr(end);
}

void answer_page(Preview& p, httplib::Response& response) {
    std::unique_lock<std::mutex> lock(p.held);
    std::string shown = page_with_script(p);
    lock.unlock();
    response.set_header("Content-Security-Policy", PAGE_POLICY);
    response.set_content(shown, "text/html; charset=utf-8");
}

// A newer page (or place) than `after`, once there is one: 204 where none
// came within LONGEST_WAIT, 410 once the preview ends.
void answer_newer(Preview& p, const httplib::Request& request, httplib::Response& response) {
    std::uint64_t after = std::strtoull(request.get_param_value("after").c_str(), nullptr, 10);
    std::unique_lock<std::mutex> lock(p.held);
    p.changed.wait_for(lock, LONGEST_WAIT, [&] { return p.ending || p.version > after; });
    if (p.ending) {
        response.status = 410;
        return;
    }
    if (p.version <= after) {
        response.status = 204;
        return;
    }
    nlohmann::json answer{{"version", p.version}, {"topic", p.topic}, {"moved", p.moved}};
    if (p.page_version > after) answer["html"] = p.page;
    lock.unlock();
    response.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// Each request: on this machine's own name for itself, under the token,
// or refused.
httplib::Server::HandlerResponse guard(const Preview& p, const httplib::Request& request, httplib::Response& response) {
    std::string host = request.get_header_value("Host");
    std::string port = std::to_string(p.port);
    bool own_host = host == std::string("127.0.0.1:").append(port) || host == std::string("localhost:").append(port);
    bool own_path = request.path.rfind("/" + p.token + "/", 0) == 0;
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    if (own_host && own_path && request.method == "GET") return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content("forbidden\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
}

void route(Preview& p) {
    // One request a connection: an idle connection kept open would hold the
    // preview's end (and the editor's didClose) until it timed out.
    p.http.set_keep_alive_max_count(1);
    p.http.set_read_timeout(2, 0);
    std::string root = "/" + p.token + "/";
    p.http.set_pre_routing_handler(
        [&p](const httplib::Request& request, httplib::Response& response) { return guard(p, request, response); });
    p.http.Get(root, [&p](const httplib::Request&, httplib::Response& response) { answer_page(p, response); });
    p.http.Get(root + "preview.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(PREVIEW_SCRIPT, "text/javascript; charset=utf-8");
    });
    p.http.Get(root + "page", [&p](const httplib::Request& request, httplib::Response& response) {
        answer_newer(p, request, response);
    });
}

// The thread that makes pages: from the latest bytes given, each time, so
// that a burst of changes costs one page.
void make_pages(Preview& p) {
    std::unique_lock<std::mutex> lock(p.held);
    for (;;) {
        p.asked.wait(lock, [&] { return p.ending || p.bytes_new; });
        if (p.ending) return;
        std::string bytes = std::move(p.bytes);
        p.bytes_new = false;
        lock.unlock();
        std::string page;
        try {
            page = make_preview_page(p.show, p.folder, bytes, p.title, p.charset);
        } catch (...) {
            page = "<!DOCTYPE html>\n<title>kwndx-lsp: no preview</title>\n<p>No room to make the page.</p>\n";
        }
        lock.lock();
        p.page = std::move(page);
        p.page_version = ++p.version;
        p.changed.notify_all();
    }
}

} // namespace

void kwndx_preview_stop(Preview* p) {
    if (p == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(p->held);
        p->ending = true;
    }
    p->changed.notify_all();
    p->asked.notify_all();
    p->http.stop();
    if (p->serving.joinable()) p->serving.join();
    if (p->making.joinable()) p->making.join();
    remove_preview_folder(p->folder);
    delete p;
}

Preview* kwndx_preview_start(const char* title, const char* charset, const char* show) {
    // Nothing thrown crosses a module's C calls.
    try {
        std::unique_ptr<Preview, void (*)(Preview*)> p(new Preview, kwndx_preview_stop);
        p->title = title;
        p->charset = charset;
        p->show = show;
        p->token = random_token();
        p->folder = make_preview_folder();
        if (p->token.empty() || p->folder.empty()) return nullptr;
        route(*p);
        p->port = p->http.bind_to_any_port("127.0.0.1");
        if (p->port <= 0) return nullptr;
        Preview* running = p.get();
        p->serving = std::thread([running] { running->http.listen_after_bind(); });
        // Running before it is handed out: a stop() before the listening began
        // would be lost, and the listening never end.
        for (int tries = 0; !p->http.is_running() && tries < 2000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        p->making = std::thread([running] { make_pages(*running); });
        return p.release();
    } catch (...) {
        return nullptr;
    }
}

void kwndx_preview_address(const Preview* preview, char* address, size_t size) {
    std::snprintf(address, size, "http://127.0.0.1:%d/%s/", preview->port, preview->token.c_str());
}

void kwndx_preview_update(Preview* preview, const char* bytes, size_t length, int topic) {
    try {
        std::lock_guard<std::mutex> lock(preview->held);
        preview->bytes.assign(bytes, length);
        preview->bytes_new = true;
        if (topic != preview->topic) ++preview->moved;
        preview->topic = topic;
        preview->asked.notify_one();
    } catch (...) {
        // No room for the bytes: the page stays as it was.
    }
}

void kwndx_preview_place(Preview* preview, int topic) {
    std::lock_guard<std::mutex> lock(preview->held);
    if (topic == preview->topic) return;
    preview->topic = topic;
    ++preview->moved;
    ++preview->version;
    preview->changed.notify_all();
}
