// The development host's control page: the host's resources with controls to
// change them, a card per route of the plug-in (built from /openapi.json), and
// the live feed of /events (is-verified, the simulated service's token, the
// plug-in's log lines). Plain script, no framework.
"use strict";

const IS_VERIFIED = "/qel-account-verification/v1/is-verified";
const RESOURCES = {
  session: "/qel-login/v1/session",
  "region-locale": "/vexaclient/region-locale",
  config: "/qel-platform-config/v1/namespaces/AccountVerification",
};
const LEVELS = ["okay", "warn", "error", "always"];
const KEEP_LINES = 300;

// Values a route's fields start with, by field name.
const FIELD_DEFAULTS = { mediator: "sms", device: "+15550100", locale: "en_GB", password: "letmein" };

const $ = (id) => document.getElementById(id);

async function call(method, path, body) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  const text = await response.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch (e) {
    json = null;
  }
  return { status: response.status, text, json };
}

// Whether an answer reports a failure: an HTTP status of 400 and above, or a
// body that says so ("success": false, or a "status" of 400 and above) even
// when the HTTP status is 200.
function isFailure(result) {
  if (result.status >= 400) return true;
  const value = result.json;
  if (!value || typeof value !== "object") return false;
  return value.success === false || (typeof value.status === "number" && value.status >= 400);
}

function pretty(value) {
  return value === null || value === undefined ? "(none)" : JSON.stringify(value, null, 2);
}

// --- is-verified ----------------------------------------------------------------

// Announcements seen on /events. An HTTP answer of is-verified is shown only
// when none arrived while it was on its way: the announcement is newer.
let announcements = 0;

function showIsVerified(value) {
  if (!value || typeof value !== "object") return;
  const card = $("verified-card");
  const verified = value.success === true;
  card.dataset.state = verified ? "true" : "false";
  $("is-verified").textContent = verified ? "verified" : "not verified";
  const parts = [];
  if (value.message) parts.push(value.message);
  if (value.status !== undefined) parts.push("status " + value.status);
  $("is-verified-detail").textContent = parts.join(" · ");
}

// --- resources ------------------------------------------------------------------

function showResource(key, value) {
  $(key + "-value").textContent = pretty(value);
  if (key === "session" && value) {
    if (value.state) $("session-state").value = value.state;
    for (const field of ["summonerId", "accountId", "username"])
      if (value[field] !== undefined) $("session-" + field).value = value[field];
  } else if (key === "region-locale" && value) {
    if (value.region !== undefined) $("region-locale-region").value = value.region;
    if (value.locale !== undefined) $("region-locale-locale").value = value.locale;
  } else if (key === "config" && value) {
    $("config-Enabled").checked = value.Enabled === true;
    $("config-PasswordEnabled").checked = value.PasswordEnabled === true;
    if (value.smsTokenExpireDurationInSec !== undefined) $("config-expiry").value = value.smsTokenExpireDurationInSec;
  }
}

async function loadResource(key) {
  const answer = await call("GET", RESOURCES[key]);
  showResource(key, answer.status === 200 ? answer.json : null);
}

async function changeResource(key, method, body) {
  const answer = await call(method, RESOURCES[key], body);
  if (answer.status >= 400) {
    $(key + "-value").textContent = "HTTP " + answer.status + "\n" + answer.text;
    return;
  }
  await loadResource(key);
}

function bindResources() {
  $("sign-in").onclick = () =>
    changeResource("session", "PUT", {
      state: $("session-state").value,
      summonerId: Number($("session-summonerId").value),
      accountId: Number($("session-accountId").value),
      username: $("session-username").value,
    });
  $("sign-out").onclick = () => changeResource("session", "DELETE");
  $("region-locale-put").onclick = () =>
    changeResource("region-locale", "PUT", {
      region: $("region-locale-region").value,
      locale: $("region-locale-locale").value,
    });
  $("region-locale-delete").onclick = () => changeResource("region-locale", "DELETE");
  $("config-put").onclick = () =>
    changeResource("config", "PUT", {
      Enabled: $("config-Enabled").checked,
      PasswordEnabled: $("config-PasswordEnabled").checked,
      smsTokenExpireDurationInSec: Number($("config-expiry").value),
    });
  $("config-delete").onclick = () => changeResource("config", "DELETE");
  $("use-token").onclick = () => {
    const field = $("field-PostQelAccountVerificationV1Verify-token");
    const token = $("sim-token").dataset.token;
    if (field && token) field.value = token;
  };
  for (const key of Object.keys(RESOURCES)) loadResource(key);
}

// --- routes ---------------------------------------------------------------------

function resolve(document, schema) {
  while (schema && schema.$ref) {
    const path = schema.$ref.replace(/^#\//, "").split("/");
    schema = path.reduce((node, part) => (node ? node[part] : undefined), document);
  }
  return schema || {};
}

function fieldInput(id, name, schema) {
  let input;
  if (schema.enum) {
    input = document.createElement("select");
    for (const value of schema.enum) input.add(new Option(value, value));
  } else {
    input = document.createElement("input");
    if (schema.type === "boolean") input.type = "checkbox";
    else if (schema.type === "integer" || schema.type === "number") input.type = "number";
    if (FIELD_DEFAULTS[name] !== undefined) input.value = FIELD_DEFAULTS[name];
  }
  input.id = id;
  input.dataset.field = name;
  input.dataset.type = schema.type || "string";
  return input;
}

function readFields(fields) {
  const body = {};
  for (const input of fields) {
    const name = input.dataset.field;
    if (input.type === "checkbox") body[name] = input.checked;
    else if (input.dataset.type === "integer" || input.dataset.type === "number") body[name] = Number(input.value);
    else body[name] = input.value;
  }
  return body;
}

function routeCard(document, path, method, operation) {
  const id = operation.operationId;
  const card = Object.assign(window.document.createElement("article"), { className: "card route", id: "route-" + id });
  const title = window.document.createElement("h3");
  const badge = Object.assign(window.document.createElement("span"), { textContent: method.toUpperCase() });
  badge.className = "method " + method;
  title.append(badge, " ", Object.assign(window.document.createElement("code"), { textContent: path }));
  card.append(title);

  const fields = [];
  const content = operation.requestBody && operation.requestBody.content;
  if (content && content["application/json"]) {
    const schema = resolve(document, content["application/json"].schema);
    const box = Object.assign(window.document.createElement("div"), { className: "fields" });
    for (const [name, property] of Object.entries(schema.properties || {})) {
      const input = fieldInput(`field-${id}-${name}`, name, resolve(document, property));
      const label = window.document.createElement("label");
      if (input.type === "checkbox") label.className = "check";
      label.append(name + " ", input);
      box.append(label);
      fields.push(input);
    }
    card.append(box);
  }

  const button = Object.assign(window.document.createElement("button"), {
    type: "button",
    id: "call-" + id,
    textContent: "Send",
  });
  const answer = Object.assign(window.document.createElement("pre"), { className: "value", id: "answer-" + id });
  answer.textContent = "…";
  button.onclick = async () => {
    button.disabled = true;
    answer.dataset.state = "waiting";
    delete answer.dataset.outcome;
    answer.textContent = "waiting…";
    try {
      const body = content ? readFields(fields) : undefined;
      const seen = announcements;
      const result = await call(method.toUpperCase(), path, body);
      answer.dataset.status = result.status;
      answer.dataset.outcome = isFailure(result) ? "failure" : "success";
      answer.textContent = "HTTP " + result.status + "\n" + (result.json !== null ? pretty(result.json) : result.text);
      if (path === IS_VERIFIED && result.status === 200 && seen === announcements) showIsVerified(result.json);
    } catch (error) {
      answer.dataset.outcome = "failure";
      answer.textContent = "request failed: " + error;
    } finally {
      answer.dataset.state = "done";
      button.disabled = false;
    }
  };
  const buttons = Object.assign(window.document.createElement("div"), { className: "buttons" });
  buttons.append(button);
  card.append(buttons, answer);
  return card;
}

async function buildRoutes() {
  const answer = await call("GET", "/openapi.json");
  const routes = $("routes");
  if (answer.status !== 200 || !answer.json) {
    routes.textContent = "No API document: HTTP " + answer.status;
    return;
  }
  routes.textContent = "";
  for (const [path, item] of Object.entries(answer.json.paths))
    for (const [method, operation] of Object.entries(item))
      if (operation["x-function"]) routes.append(routeCard(answer.json, path, method, operation));
}

// --- events ---------------------------------------------------------------------

function append(list, item) {
  list.append(item);
  while (list.children.length > KEEP_LINES) list.firstElementChild.remove();
  list.scrollTop = list.scrollHeight;
}

// A level comes as its name ("OKAY") or, when it has none, as its number.
function levelName(level) {
  if (typeof level === "number") return LEVELS[level] || String(level);
  return String(level === undefined ? "?" : level).trim().toLowerCase();
}

function showLog(data) {
  const level = levelName(data.level);
  const line = window.document.createElement("li");
  line.className = "level-" + (LEVELS.includes(level) ? level : "other");
  const badge = Object.assign(window.document.createElement("span"), {
    className: "level",
    textContent: level.toUpperCase(),
  });
  line.append(badge, " " + data.message);
  append($("log"), line);
}

function showToken(data) {
  if (!data || !data.token) return;
  const token = $("sim-token");
  token.textContent = data.token;
  token.dataset.token = data.token;
  const to = [data.mediator, data.device].filter(Boolean).join(" to ");
  $("sim-token-detail").textContent = to ? "(" + to + ")" : "";
}

function onMessage(message) {
  if (message.name === "DevhostLog") {
    showLog(message.data || {});
    return;
  }
  if (message.name === "DevhostServiceMessage") showToken(message.data);
  if (message.uri === IS_VERIFIED && message.source !== "host") {
    announcements += 1;
    showIsVerified(message.data);
  }
  for (const [key, path] of Object.entries(RESOURCES))
    if (message.uri === path && message.source === "host")
      showResource(key, message.eventType === "Delete" ? null : message.data);

  const item = window.document.createElement("li");
  const head = Object.assign(window.document.createElement("span"), {
    className: "event-name",
    textContent: [message.name, message.eventType, message.uri].filter(Boolean).join(" "),
  });
  const body = Object.assign(window.document.createElement("code"), { textContent: JSON.stringify(message.data) });
  item.append(head, " ", body);
  append($("events"), item);
}

function connect() {
  const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/events");
  const state = $("connection");
  socket.onopen = () => {
    state.dataset.state = "open";
    state.textContent = "events: live";
  };
  socket.onmessage = (event) => {
    try {
      onMessage(JSON.parse(event.data));
    } catch (error) {
      console.warn("unreadable event", event.data, error);
    }
  };
  socket.onclose = () => {
    state.dataset.state = "closed";
    state.textContent = "events: reconnecting";
    setTimeout(connect, 1000);
  };
}

window.addEventListener("DOMContentLoaded", async () => {
  connect();
  bindResources();
  await buildRoutes();
  // The state as it stands now; changes arrive on /events.
  const seen = announcements;
  const current = await call("GET", IS_VERIFIED);
  if (current.status === 200 && seen === announcements) showIsVerified(current.json);
});
