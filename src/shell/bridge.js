// Injected by the native core at document start, before any page script.
// Defines window.__SCRIVANE__: the one door from the page to the core.
(() => {
  'use strict';
  if (window.__SCRIVANE__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.scrivane;
  if (!channel) return;

  let nextId = 1;
  const listeners = new Map();
  // Events the core keeps for a page that has not subscribed yet (a notice
  // sent while the page is still starting): the channel's first listeners
  // take it.
  const kept = new Map();

  // Resolves with the op's value, or rejects with the core's error text itself.
  function invoke(op, args) {
    const request = JSON.stringify({ id: nextId++, op, args: args === undefined ? {} : args });
    return Promise.resolve(channel.postMessage(request)).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  function deliver(callback, payload) {
    try {
      callback(payload);
    } catch (error) {
      setTimeout(() => {
        throw error;
      });
    }
  }

  function deliverKept(name) {
    const subscribers = listeners.get(name);
    if (!kept.has(name) || !subscribers || subscribers.size === 0) return;
    const payload = kept.get(name);
    kept.delete(name);
    for (const callback of [...subscribers]) deliver(callback, payload);
  }

  // Subscribes to events the core pushes (update progress, download outcomes); returns the unsubscribe.
  function listen(name, callback) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(callback);
    // After the caller has finished subscribing (and perhaps resubscribing).
    if (kept.has(name)) queueMicrotask(() => deliverKept(name));
    return () => listeners.get(name).delete(callback);
  }

  function emit(name, payload, keepUntilHeard) {
    const subscribers = listeners.get(name);
    if (!subscribers || subscribers.size === 0) {
      if (keepUntilHeard === true) kept.set(name, payload);
      return;
    }
    for (const callback of [...subscribers]) deliver(callback, payload);
  }

  Object.defineProperty(window, '__SCRIVANE__', {
    value: Object.freeze({ desktop: true, invoke, listen, emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
