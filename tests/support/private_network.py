"""The private network of the tests' local HTTPS services (end to end, packages), for a process that runs as root
inside private mount and network namespaces: the loopback device, host names that resolve to it and a throw-away
certificate authority that the system trusts, through bind mounts that vanish with the namespace."""

import os
import subprocess


def _run(*args):
    subprocess.run(args, check=True, capture_output=True, text=True)


def make_private_network(folder, hosts, certificate_hosts, name):
    """Brings up loopback, resolves `hosts` to 127.0.0.1, and makes a CA that the system bundle trusts and a
    server certificate for `certificate_hosts` (DNS names, wildcards allowed), both valid for two days, in
    `folder`. Returns the paths (server certificate, server key)."""
    _run("ip", "link", "set", "lo", "up")
    # With 127.0.0.1 as the only IPv4 address, getaddrinfo with AI_ADDRCONFIG finds no name at all.
    _run("ip", "addr", "add", "192.0.2.10/32", "dev", "lo")
    hosts_file = os.path.join(folder, "hosts")
    with open(hosts_file, "w") as out:
        out.write("127.0.0.1 localhost\n::1 localhost\n" + "".join(f"127.0.0.1 {host}\n" for host in hosts))
    _run("mount", "--bind", hosts_file, "/etc/hosts")

    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    _run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={name} CA",
         "-keyout", ca_key, "-out", ca_crt)
    key, csr, crt = (os.path.join(folder, f"service.{kind}") for kind in ("key", "csr", "crt"))
    _run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={certificate_hosts[0]}", "-keyout", key,
         "-out", csr)
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w") as out:
        out.write(f"subjectAltName={','.join('DNS:' + host for host in certificate_hosts)}\n"
                  "basicConstraints=CA:FALSE\n")
    _run("openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
         "-extfile", ext, "-out", crt)
    bundle = os.path.join(folder, "ca-certificates.crt")
    with open(bundle, "w") as out:
        out.write(open("/etc/ssl/certs/ca-certificates.crt").read())
        out.write(open(ca_crt).read())
    _run("mount", "--bind", bundle, "/etc/ssl/certs/ca-certificates.crt")
    return crt, key
