// The development host's control page: a card per resource of the host profile
// (from /_devhost/profile, its fields from the resource's schema in
// /openapi.json), a card per route of the plug-in (from /openapi.json), and the
// live feed of /events (the plug-in's log lines and events; for the
// account-verification plug-in is-verified, the gates that shape its answers
// and the simulated service's token). Plain script, no framework.
"use strict";

const IS_VERIFIED = "/qel-account-verification/v1/is-verified";
const VERIFY = "/qel-account-verification/v1/verify";
const INVALIDATE = "/qel-account-verification/v1/invalidate";
const AUTHENTICATE = "/qel-account-verification/v1/authenticate";
const SERVICE = "/_devhost/service";
const SIMULATED_SERVICE = "avs.accountverification";
// The profile's resources, by the page's id for each: their paths.
const RESOURCES = {};
const LEVELS = ["okay", "warn", "error", "always"];
const KEEP_LINES = 300;

// Values a route's fields start with, by field name.
const FIELD_DEFAULTS = { mediator: "sms", device: "+15550100", locale: "en_GB", password: "letmein" };

const $ = (id) => document.getElementById(id);

// A form that is not sent, with the reason shown in its place.
class Refusal extends Error {}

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

// announced: the value came on /events, the plug-in's newest; an answer to a
// request may be what the plug-in knew before it asked the service.
function showIsVerified(value, announced) {
  if (!value || typeof value !== "object") return;
  const card = $("verified-card");
  if (announced) delete card.dataset.stale;
  const verified = value.success === true;
  card.dataset.state = verified ? "true" : "false";
  $("is-verified").textContent = verified ? "verified" : "not verified";
  const parts = [];
  if (value.message) parts.push(value.message);
  if (value.status !== undefined) parts.push("status " + value.status);
  if (card.dataset.stale) parts.push(STALE);
  $("is-verified-detail").textContent = parts.join(" · ");
}

const STALE = "from before invalidate: refresh asks again";

// Invalidation announces nothing, so the badge shows the state from before it
// until the next is-verified call; it says so rather than pass for current.
function markIsVerifiedStale() {
  const card = $("verified-card");
  if (card.dataset.state === "unknown") return;
  card.dataset.stale = "true";
  $("is-verified-detail").textContent = STALE;
}

// Asks is-verified; its answer is shown only when no announcement arrived
// while it was on its way (the announcement is newer). The plug-in answers
// with what it knew and announces the service's fresh answer by itself.
async function refreshIsVerified() {
  const seen = announcements;
  const current = await call("GET", IS_VERIFIED);
  if (current.status === 200 && seen === announcements) showIsVerified(current.json);
}

// --- gates ----------------------------------------------------------------------

// What the page knows of the resources that decide the plug-in's answers:
// undefined while not read, null while absent.
const known = { config: undefined, session: undefined };

// The plug-in counts a session as signed in only in this state with both ids.
function signedIn(session) {
  return session.state === "SUCCEEDED" && Number(session.summonerId) !== 0 && Number(session.accountId) !== 0;
}

function setGate(id, state, text) {
  const gate = $(id);
  gate.dataset.state = state;
  gate.textContent = text;
}

function showGates() {
  const config = known.config;
  if (config === undefined) {
    setGate("gate-feature", "unknown", "feature ?");
    setGate("gate-password", "unknown", "password ?");
  } else if (config === null) {
    setGate("gate-feature", "unknown", "no configuration");
    setGate("gate-password", "unknown", "password ?");
  } else {
    setGate("gate-feature", config.Enabled === true ? "on" : "off", "feature " + (config.Enabled === true ? "on" : "off"));
    setGate("gate-password", config.PasswordEnabled === true ? "on" : "off",
            "password " + (config.PasswordEnabled === true ? "on" : "off"));
  }
  const session = known.session;
  if (session === undefined) setGate("gate-session", "unknown", "session not read");
  else if (session === null) setGate("gate-session", "off", "signed out");
  else if (signedIn(session)) setGate("gate-session", "on", "signed in");
  else setGate("gate-session", "off", "not signed in (" + (session.state === "SUCCEEDED" ? "an id is 0" : session.state) + ")");
}

// Why an answer is the plug-in's default one (no message, status 500, not a
// success) when a gate explains it: the plug-in gives it without asking the
// service while the feature, or for authenticate the password, is off.
function gateNote(path, value) {
  if (!value || value.success !== false || value.message !== "" || value.status !== 500) return "";
  const config = known.config;
  if (!config) return "";
  if (config.Enabled !== true) return "The feature is off (Enabled is false): the plug-in answers without the service.";
  if (path === AUTHENTICATE && config.PasswordEnabled !== true)
    return "The password gate is off (PasswordEnabled is false): authenticate answers without the service.";
  return "";
}

// --- resources ------------------------------------------------------------------

function showResource(key, value) {
  $(key + "-value").textContent = pretty(value);
  delete $(key + "-value").dataset.outcome;
  if (key in known) {
    known[key] = value;
    showGates();
  }
  if (value) fillFields(key, value);
}

// The resource's form takes a value's members (or its whole text).
function fillFields(key, value, card = $("resource-" + key)) {
  if (!card) return;
  for (const input of card.querySelectorAll("[data-field]")) {
    const member = value[input.dataset.field];
    if (input.type === "checkbox") input.checked = member === true;
    else if (member !== undefined && member !== null) input.value = member;
  }
  const text = card.querySelector("textarea");
  if (text) text.value = JSON.stringify(value, null, 2);
}

// A schema for a member the profile's value has and the resource's schema
// does not name: its value's type.
function valueSchema(value) {
  if (typeof value === "boolean") return { type: "boolean" };
  if (typeof value === "number") return { type: Number.isInteger(value) ? "integer" : "number" };
  return { type: "string" };
}

async function loadResource(key) {
  const answer = await call("GET", RESOURCES[key]);
  showResource(key, answer.status === 200 ? answer.json : null);
}

// body makes the value to send (a function, as it may refuse the form).
async function changeResource(key, method, body) {
  let value;
  try {
    value = body ? body() : undefined;
  } catch (error) {
    if (!(error instanceof Refusal)) throw error;
    $(key + "-value").textContent = error.message;
    $(key + "-value").dataset.outcome = "failure";
    return;
  }
  const answer = await call(method, RESOURCES[key], value);
  if (answer.status >= 400) {
    $(key + "-value").textContent = "HTTP " + answer.status + "\n" + answer.text;
    return;
  }
  await loadResource(key);
}

// A number field's value. An empty field, or one the browser cannot read as
// a number (it then reads as empty), is refused rather than sent as 0.
function numberOf(input, name) {
  if (input.value === "" || !input.checkValidity()) {
    input.setAttribute("aria-invalid", "true");
    const kind = input.step === "any" ? "a number" : "a whole number";
    throw new Refusal("Not sent: " + name + " must be " + kind + (input.min !== "" ? " of " + input.min + " or more" : ""));
  }
  input.removeAttribute("aria-invalid");
  return Number(input.value);
}

// The body a resource's form makes: its fields by the schema, or its JSON text.
function resourceBody(key, fields) {
  const text = $(key + "-json");
  if (!text) return readFields(fields);
  try {
    const value = JSON.parse(text.value);
    if (value && typeof value === "object" && !Array.isArray(value)) return value;
  } catch (error) {
    // refused below
  }
  throw new Refusal("Not sent: a resource is a JSON object");
}

// A card per resource of the profile, its fields from the schema its PUT
// takes in the API document; a resource without one is edited as JSON.
function resourceCard(api, resource) {
  const key = resource.id;
  RESOURCES[key] = resource.path;
  const card = Object.assign(document.createElement("article"), { className: "card", id: "resource-" + key });
  const title = document.createElement("h3");
  title.append(resource.title === resource.path ? "" : resource.title + " ",
               Object.assign(document.createElement("code"), { textContent: resource.path }));
  card.append(title);

  const put = api && api.paths && api.paths[resource.path] && api.paths[resource.path].put;
  const content = put && put.requestBody && put.requestBody.content && put.requestBody.content["application/json"];
  const schema = content ? resolve(api, content.schema) : {};
  const box = Object.assign(document.createElement("div"), { className: "fields" });
  const fields = [];
  const properties = Object.entries(schema.properties || {});
  if (properties.length > 0 && resource.value)
    for (const [name, member] of Object.entries(resource.value))
      if (!(name in schema.properties) && (member === null || typeof member !== "object"))
        properties.push([name, valueSchema(member)]);
  for (const [name, property] of properties) {
    const fieldSchema = resolve(api, property);
    const input = fieldInput(`${key}-${name}`, name, fieldSchema);
    if (input.type === "number" && typeof fieldSchema.minimum === "number") input.min = fieldSchema.minimum;
    const label = document.createElement("label");
    if (input.type === "checkbox") label.className = "check";
    label.append(name + " ", input);
    box.append(label);
    fields.push(input);
  }
  if (fields.length === 0) {
    const text = Object.assign(document.createElement("textarea"), { id: key + "-json", spellcheck: false });
    const label = document.createElement("label");
    label.append("value (JSON)", text);
    box.append(label);
  }
  card.append(box);

  const button = (suffix, text, secondary, onclick) =>
    Object.assign(document.createElement("button"), {
      type: "button",
      id: key + "-" + suffix,
      className: secondary ? "secondary" : "",
      textContent: text,
      onclick,
    });
  const buttons = Object.assign(document.createElement("div"), { className: "buttons" });
  buttons.append(
    button("put", "Apply", false, () => changeResource(key, "PUT", () => resourceBody(key, fields))),
    button("delete", "Delete", true, () => changeResource(key, "DELETE")),
    button("read", "Read", true, () => loadResource(key)));
  card.append(buttons, Object.assign(document.createElement("pre"), { className: "value", id: key + "-value", textContent: "…" }));
  if (resource.value) fillFields(key, resource.value, card);
  return card;
}

function buildResources(api, profile) {
  const box = $("resources");
  box.textContent = "";
  for (const resource of profile.resources) box.append(resourceCard(api, resource));
  if (profile.resources.length === 0)
    box.append(Object.assign(document.createElement("p"), { className: "detail", textContent: "The host profile declares no resources." }));
  $("simulated-service").hidden = !profile.services.some((service) => service.simulated && service.name === SIMULATED_SERVICE);
}

function bindHeader() {
  $("use-token").onclick = () => {
    const field = $("field-PostQelAccountVerificationV1Verify-token");
    const token = $("sim-token").dataset.token;
    if (field && token) field.value = token;
  };
  $("refresh-verified").onclick = refreshIsVerified;
}

// Every resource at once, absent ones as null: a GET of an absent resource
// answers 404, which the browser logs as an error on a signed-out load.
async function loadAllResources() {
  const answer = await call("GET", "/_devhost/resources");
  if (answer.status !== 200 || !answer.json) return;
  for (const [key, path] of Object.entries(RESOURCES))
    if (path in answer.json) showResource(key, answer.json[path]);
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
    else if (schema.type === "integer" || schema.type === "number") {
      input.type = "number";
      input.required = true;
      input.step = schema.type === "integer" ? "1" : "any";
    }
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
    else if (input.dataset.type === "integer" || input.dataset.type === "number") body[name] = numberOf(input, name);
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
  const note = Object.assign(window.document.createElement("p"), { className: "note", id: "note-" + id });
  button.onclick = async () => {
    button.disabled = true;
    answer.dataset.state = "waiting";
    delete answer.dataset.outcome;
    answer.textContent = "waiting…";
    note.textContent = "";
    try {
      const body = content ? readFields(fields) : undefined;
      const seen = announcements;
      const result = await call(method.toUpperCase(), path, body);
      answer.dataset.status = result.status;
      const failed = isFailure(result);
      answer.dataset.outcome = failed ? "failure" : "success";
      answer.textContent = "HTTP " + result.status + "\n" + (result.json !== null ? pretty(result.json) : result.text);
      note.textContent = gateNote(path, result.json);
      if (path === IS_VERIFIED && result.status === 200 && seen === announcements) showIsVerified(result.json);
      if (path === INVALIDATE && !failed) markIsVerifiedStale();
      if (path === VERIFY || path === INVALIDATE) await checkToken(path === VERIFY ? "used" : "invalidated");
    } catch (error) {
      answer.dataset.outcome = "failure";
      answer.textContent = error instanceof Refusal ? error.message : "request failed: " + error;
    } finally {
      answer.dataset.state = "done";
      button.disabled = false;
    }
  };
  const buttons = Object.assign(window.document.createElement("div"), { className: "buttons" });
  buttons.append(button);
  card.append(buttons, answer, note);
  if (path === INVALIDATE) card.append(invalidateHint());
  return card;
}

function invalidateHint() {
  const hint = Object.assign(window.document.createElement("p"), {
    className: "hint",
    id: "invalidate-hint",
    textContent: "Invalidate announces nothing: the is-verified badge keeps its value until the next is-verified call. ",
  });
  const refresh = Object.assign(window.document.createElement("button"), {
    type: "button",
    className: "secondary",
    textContent: "Ask is-verified",
  });
  refresh.onclick = refreshIsVerified;
  hint.append(refresh);
  return hint;
}

function buildRoutes(api) {
  const routes = $("routes");
  routes.textContent = "";
  for (const [path, item] of Object.entries(api.paths))
    for (const [method, operation] of Object.entries(item))
      if (operation["x-function"]) routes.append(routeCard(api, path, method, operation));
}

// The page from the profile and the API document: the resources' cards, the
// routes' cards, and the account-verification parts when the plug-in has
// is-verified.
async function buildPage() {
  const [profile, api] = await Promise.all([call("GET", "/_devhost/profile"), call("GET", "/openapi.json")]);
  const document = api.status === 200 && api.json ? api.json : null;
  if (profile.status === 200 && profile.json) buildResources(document, profile.json);
  else $("resources").textContent = "No host profile: HTTP " + profile.status;
  if (!document) {
    $("routes").textContent = "No API document: HTTP " + api.status;
    return false;
  }
  const name = document.info && document.info.title ? document.info.title.replace(/ on the development host$/, "") : "";
  if (name) {
    $("plugin-name").textContent = name;
    window.document.title = name + ": development host";
  }
  buildRoutes(document);
  const verifies = IS_VERIFIED in document.paths;
  $("verified-card").hidden = !verifies;
  $("gates").hidden = !verifies;
  return verifies;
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

// The token on show runs out after the service's lifetime for it.
let tokenTimer = null;

function showToken(data) {
  if (!data || !data.token) return;
  const token = $("sim-token");
  token.textContent = data.token;
  token.dataset.token = data.token;
  token.dataset.state = "valid";
  const to = [data.mediator, data.device].filter(Boolean).join(" to ");
  $("sim-token-detail").textContent = to ? "(" + to + ")" : "";
  clearTimeout(tokenTimer);
  if (typeof data.expiresInSec === "number" && data.expiresInSec > 0)
    tokenTimer = setTimeout(() => markToken(data.token, "expired"), data.expiresInSec * 1000);
}

function markToken(value, state) {
  const token = $("sim-token");
  if (token.dataset.token !== value || token.dataset.state !== "valid") return;
  clearTimeout(tokenTimer);
  token.dataset.state = state;
  $("sim-token-detail").textContent = "(" + state + ": the service no longer accepts it)";
}

// After a call that may spend the token, the service says whether it still
// holds it; the page does not guess from the answer.
async function checkToken(reason) {
  const shown = $("sim-token").dataset.token;
  if (!shown) return;
  const state = await call("GET", SERVICE);
  if (state.status === 200 && state.json && state.json.token !== shown) markToken(shown, reason);
}

// The new build's routes, and its is-verified answer when it has the route.
async function readRoutesAgain() {
  const api = await call("GET", "/openapi.json");
  if (api.status !== 200 || !api.json) return;
  buildRoutes(api.json);
  if (IS_VERIFIED in api.json.paths) await refreshIsVerified();
}

// A rebuild of the plug-in was loaded (its routes are read again), or did not
// load: its routes then answer 503 until the next good build.
function showReload(message) {
  const data = message.data || {};
  const notice = $("reload-notice");
  const build = data.file + " built " + data.built;
  notice.hidden = false;
  if (message.name === "DevhostReload") {
    notice.dataset.state = "loaded";
    notice.textContent = "plug-in reloaded from " + build + " (" + data.plugin + " " + data.version + ")";
    readRoutesAgain();
  } else {
    notice.dataset.state = "failed";
    notice.textContent = "the rebuilt plug-in did not load (" + build + "): " + data.message;
  }
}

function onMessage(message) {
  if (message.name === "DevhostReload" || message.name === "DevhostReloadFailed") showReload(message);
  if (message.name === "DevhostLog") {
    showLog(message.data || {});
    return;
  }
  if (message.name === "DevhostServiceMessage") showToken(message.data);
  if (message.uri === IS_VERIFIED && message.source !== "host") {
    announcements += 1;
    showIsVerified(message.data, true);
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
  bindHeader();
  const verifies = await buildPage();
  await loadAllResources();
  // The state as it stands now; changes arrive on /events.
  if (verifies) await refreshIsVerified();
});
