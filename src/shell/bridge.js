// Injected by the native core at document start, before any page script.
// Defines window.__SCRIVANE__: the one door from the page to the core.
(() => {
  'use strict';
  if (window.__SCRIVANE__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.scrivane;
  if (!channel) return;

  let nextId = 1;
  const listeners = new Map();

  // Resolves with the op's value, or rejects with the core's error text itself.
  function invoke(op, args) {
    const request = JSON.stringify({ id: nextId++, op, args: args === undefined ? {} : args });
    return Promise.resolve(channel.postMessage(request)).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  // Subscribes to events the core pushes (update progress); returns the unsubscribe.
  function listen(name, callback) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(callback);
    return () => listeners.get(name).delete(callback);
  }

  function emit(name, payload) {
    const subscribers = listeners.get(name);
    if (!subscribers) return;
    for (const callback of [...subscribers]) {
      try {
        callback(payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  Object.defineProperty(window, '__SCRIVANE__', {
    value: Object.freeze({ desktop: true, invoke, listen, emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
