
  // `shell`: programs the configuration allows, and opening links with the desktop.
  class EventEmitter {
    constructor() {
      this.eventListeners = Object.create(null);
    }

    addListener(eventName, listener) {
      return this.on(eventName, listener);
    }

    removeListener(eventName, listener) {
      return this.off(eventName, listener);
    }

    // The lists are replaced, never changed, so an emit goes through the listeners it began
    // with without copying them.
    on(eventName, listener) {
      this.eventListeners[eventName] = [...(this.eventListeners[eventName] ?? []), listener];
      return this;
    }

    once(eventName, listener) {
      const wrapper = (...args) => {
        this.removeListener(eventName, wrapper);
        listener(...args);
      };
      return this.addListener(eventName, wrapper);
    }

    off(eventName, listener) {
      const listeners = this.eventListeners[eventName];
      if (listeners) this.eventListeners[eventName] = listeners.filter((l) => l !== listener);
      return this;
    }

    removeAllListeners(eventName) {
      if (eventName === undefined) {
        this.eventListeners = Object.create(null);
      } else {
        delete this.eventListeners[eventName];
      }
      return this;
    }

    emit(eventName, ...args) {
      const listeners = this.eventListeners[eventName];
      if (!listeners) return false;
      for (const listener of listeners) listener(...args);
      return true;
    }

    listenerCount(eventName) {
      return this.eventListeners[eventName]?.length ?? 0;
    }
  }

  class Child {
    constructor(pid) {
      this.pid = pid;
    }

    write(data) {
      return sendToModule('Shell', {
        cmd: 'stdinWrite',
        pid: this.pid,
        buffer: typeof data === 'string' ? data : Array.from(data),
      });
    }

    kill() {
      return sendToModule('Shell', { cmd: 'killChild', pid: this.pid });
    }
  }

  class Command extends EventEmitter {
    constructor(program, args = [], options) {
      super();
      this.stdout = new EventEmitter();
      this.stderr = new EventEmitter();
      this.program = program;
      this.args = typeof args === 'string' ? [args] : args;
      this.options = options ?? {};
    }

    static sidecar(program, args = [], options) {
      const command = new Command(program, args, options);
      command.options.sidecar = true;
      return command;
    }

    async spawn() {
      Object.freeze(this.args);
      const onEvent = (event) => {
        switch (event.event) {
          case 'Error':
            this.emit('error', event.payload);
            break;
          case 'Terminated':
            this.emit('close', event.payload);
            break;
          case 'Stdout':
            this.stdout.emit('data', event.payload);
            break;
          case 'Stderr':
            this.stderr.emit('data', event.payload);
            break;
        }
      };
      const pid = await sendToModule('Shell', {
        cmd: 'execute',
        program: this.program,
        args: this.args,
        options: this.options,
        onEventFn: window.__HOST__.transformCallback(onEvent, false),
      });
      return new Child(pid);
    }

    execute() {
      return sendToModule('Shell', {
        cmd: 'executeAndReturn',
        program: this.program,
        args: this.args,
        options: this.options,
      });
    }
  }

  api.shell = {
    Command,
    Child,
    EventEmitter,
    open: (path, openWith) => sendToModule('Shell', { cmd: 'open', path, with: openWith }),
  };
