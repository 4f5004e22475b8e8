// One client driving two language servers on documents of the same size and
// shape, in interleaved pairs: kwndx-lsp on a help, VS Code's Markdown
// server on a Markdown page with a heading for each topic and a link for
// each mention. The Markdown server asks its client to parse the page
// (markdown/parse), as VS Code's extension does with markdown-it: that is
// answered here, and its time is the Markdown server's.
//
//   node lsp_pair_client.js SETUP.json
//
// SETUP: {"kwndx": [command...], "markdown": [command...], "help": path,
// "page": path, "rounds": n}. Prints {request: {"kwndx": [ms...],
// "markdown": [ms...]}} on standard output.

"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const markdownIt = require("markdown-it")();

const setup = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));

// The Markdown server's settings, whole: it reads each of them.
const MARKDOWN_SETTINGS = {
  markdown: {
    validate: {
      enabled: true,
      referenceLinks: { enabled: "warning" },
      fragmentLinks: { enabled: "warning" },
      fileLinks: { enabled: "warning", markdownFragmentLinks: "inherit" },
      ignoredLinks: [],
      unusedLinkDefinitions: { enabled: "warning" },
      duplicateLinkDefinitions: { enabled: "warning" },
    },
    suggest: { paths: { enabled: true, includeWorkspaceHeaderCompletions: "never" } },
    occurrencesHighlight: { enabled: true },
    preferredMdPathExtensionStyle: "auto",
    server: { log: "off" },
  },
};

function startServer(name, command, text, uri) {
  const child = spawn(command[0], command.slice(1), { stdio: ["pipe", "pipe", "ignore"] });
  const server = { name, child, uri, text, version: 1, number: 0, waiting: new Map(), onNotice: null };
  const lines = text.slice(0, 4096).split("\n");
  server.fourthLine = lines[0].length + lines[1].length + lines[2].length + 3;
  server.mentionAt = name === "kwndx" ? lines[2].indexOf("TOPIC7") + 1 : lines[2].indexOf("#topic7") + 2;
  let held = Buffer.alloc(0);
  let pieces = [];
  let needed = 0; // bytes the message being read still wants, once its head is read
  child.stdout.on("data", (chunk) => {
    // A large answer comes in many pieces: joined once it is whole.
    pieces.push(chunk);
    needed -= chunk.length;
    if (needed > 0) return;
    held = Buffer.concat([held, ...pieces]);
    pieces = [];
    needed = 0;
    for (;;) {
      const end = held.indexOf("\r\n\r\n");
      if (end < 0) return;
      const length = Number(/Content-Length: *(\d+)/i.exec(held.subarray(0, end).toString())[1]);
      if (held.length < end + 4 + length) {
        needed = end + 4 + length - held.length;
        return;
      }
      const message = JSON.parse(held.subarray(end + 4, end + 4 + length).toString());
      held = held.subarray(end + 4 + length);
      take(server, message);
    }
  });
  return server;
}

function send(server, message) {
  const body = Buffer.from(JSON.stringify(message));
  server.child.stdin.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
}

// The server's own requests, answered as VS Code answers them; its answers
// and notifications handed to whoever waits for them.
function take(server, message) {
  if (message.method !== undefined && message.id !== undefined) {
    let result = null;
    if (message.method === "markdown/parse") result = markdownIt.parse(message.params.text ?? server.text, {});
    else if (message.method === "workspace/configuration") result = message.params.items.map(() => MARKDOWN_SETTINGS);
    else if (message.method.startsWith("markdown/fs/readDirectory")) result = [];
    else if (message.method === "markdown/findMarkdownFilesInWorkspace") result = [server.uri];
    else if (message.method === "markdown/fs/readFile") result = [...Buffer.from(server.text)];
    else if (message.method === "markdown/fs/stat") result = { isDirectory: false };
    send(server, { jsonrpc: "2.0", id: message.id, result });
    return;
  }
  if (message.id !== undefined) {
    const waiter = server.waiting.get(message.id);
    server.waiting.delete(message.id);
    if (waiter) waiter(message);
    return;
  }
  if (server.onNotice) server.onNotice(message);
}

function request(server, method, params) {
  const id = ++server.number;
  return new Promise((resolve) => {
    server.waiting.set(id, resolve);
    send(server, { jsonrpc: "2.0", id, method, params });
  });
}

function notify(server, method, params) {
  send(server, { jsonrpc: "2.0", method, params });
}

function published(server) {
  return new Promise((resolve) => {
    server.onNotice = (message) => {
      if (message.method !== "textDocument/publishDiagnostics") return;
      server.onNotice = null;
      resolve(message);
    };
  });
}

// The same one-character change on both: the fourth line's first letter,
// in one case and the other by turns. Made before the clock starts, as an
// editor has its buffer at hand.
function changeOf(server) {
  const at = server.fourthLine;
  const letter = server.text[at] === "A" ? "a" : "A";
  server.text = server.text.slice(0, at) + letter + server.text.slice(at + 1);
  server.version += 1;
  return {
    textDocument: { uri: server.uri, version: server.version },
    contentChanges: [{ range: { start: { line: 3, character: 0 }, end: { line: 3, character: 1 } }, text: letter }],
  };
}

async function changeToDiagnostics(server, change) {
  if (server.name === "kwndx") {
    const told = published(server);
    notify(server, "textDocument/didChange", change);
    await told;
  } else {
    notify(server, "textDocument/didChange", change);
    await request(server, "textDocument/diagnostic", { textDocument: { uri: server.uri } });
  }
}

// Where TOPIC7 is mentioned on the third line: in the help, the word; on
// the page, the link's fragment.
function mention(server) {
  return { textDocument: { uri: server.uri }, position: { line: 2, character: server.mentionAt } };
}

// Each request: its params, made before the clock starts, and the request.
const REQUESTS = {
  "change to diagnostics": [changeOf, changeToDiagnostics],
  definition: [mention, (s, p) => request(s, "textDocument/definition", p)],
  references: [
    (s) => ({ ...mention(s), context: { includeDeclaration: true } }),
    (s, p) => request(s, "textDocument/references", p),
  ],
  rename: [
    (s) => ({ ...mention(s), newName: s.name === "kwndx" ? "NEWNAME" : "newname" }),
    (s, p) => request(s, "textDocument/rename", p),
  ],
  documentSymbol: [(s) => ({ textDocument: { uri: s.uri } }), (s, p) => request(s, "textDocument/documentSymbol", p)],
  documentHighlight: [mention, (s, p) => request(s, "textDocument/documentHighlight", p)],
  documentLink: [(s) => ({ textDocument: { uri: s.uri } }), (s, p) => request(s, "textDocument/documentLink", p)],
  foldingRange: [(s) => ({ textDocument: { uri: s.uri } }), (s, p) => request(s, "textDocument/foldingRange", p)],
};

async function open(server, languageId) {
  await request(server, "initialize", {
    processId: process.pid,
    rootUri: null,
    capabilities: { textDocument: { diagnostic: {}, publishDiagnostics: {} }, workspace: { configuration: true } },
  });
  notify(server, "initialized", {});
  notify(server, "workspace/didChangeConfiguration", { settings: MARKDOWN_SETTINGS });
  const told = server.name === "kwndx" ? published(server) : null;
  notify(server, "textDocument/didOpen", {
    textDocument: { uri: server.uri, languageId, version: server.version, text: server.text },
  });
  if (told) await told;
  else await request(server, "textDocument/diagnostic", { textDocument: { uri: server.uri } });
}

async function main() {
  const kwndx = startServer("kwndx", setup.kwndx, fs.readFileSync(setup.help, "utf8"), "file://" + setup.help);
  const markdown = startServer("markdown", setup.markdown, fs.readFileSync(setup.page, "utf8"), "file://" + setup.page);
  await open(kwndx, "kwndx");
  await open(markdown, "markdown");
  const figures = {};
  for (const [name, [paramsOf, asked]] of Object.entries(REQUESTS)) {
    figures[name] = { kwndx: [], markdown: [] };
    // Each server's code warm first, as in an editor open a while.
    for (let i = 0; i < 3; i++) {
      await asked(kwndx, paramsOf(kwndx));
      await asked(markdown, paramsOf(markdown));
    }
    for (let round = 0; round < setup.rounds; round++) {
      const order = round % 2 === 0 ? [kwndx, markdown] : [markdown, kwndx];
      for (const server of order) {
        const params = paramsOf(server);
        const began = process.hrtime.bigint();
        await asked(server, params);
        figures[name][server.name].push(Number(process.hrtime.bigint() - began) / 1e6);
      }
    }
  }
  for (const server of [kwndx, markdown]) {
    await request(server, "shutdown", null);
    notify(server, "exit", {});
  }
  process.stdout.write(JSON.stringify(figures) + "\n");
}

main().catch((error) => {
  process.stderr.write(String(error.stack || error) + "\n");
  process.exit(1);
});
