// The sign-in state: the active roster, who is signed in (a profile, the
// guest, or nobody) and the operations that change either. The rules live in
// data/profileEdits; this provider only holds the state and remembers the
// session on the device.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { DataStore } from "../../data/dataStore";
import {
  canEditProfile as userCanEditProfile,
  removeProfileAs,
  restoreSessionUser,
  saveProfileAs,
  signInWithPin,
  type ProfileDraft,
  type ProfileSaveOptions,
} from "../../data/profileEdits";
import type { OperationResult } from "../../data/results";
import type { Profile } from "../../data/roster";
import {
  clearSessionRecord,
  isGuestProfile,
  newGuestProfile,
  readSessionRecord,
  writeSessionRecord,
} from "../../data/session";

export interface AuthState {
  /** False until the roster is seeded and loaded and the remembered session restored. */
  ready: boolean;
  /** The active roster, oldest first. */
  profiles: Profile[];
  /** The signed-in profile, the guest profile, or null. */
  user: Profile | null;
  /** The user's administrator flag (also true for the guest, whom every permission refuses anyway). */
  isAdmin: boolean;
  isGuest: boolean;
  login(profileId: string, pin: string): Promise<boolean>;
  loginAsGuest(): void;
  logout(): void;
  refreshProfiles(): Promise<void>;
  upsertProfile(draft: ProfileDraft, options?: ProfileSaveOptions): Promise<OperationResult>;
  deleteProfile(id: string): Promise<OperationResult>;
  canEditProfile(target: Pick<Profile, "id"> | null | undefined): boolean;
}

const AuthContext = createContext<AuthState | null>(null);

// A roster read that fails must not keep the whole application on "Loading…"
// or turn an edit that was already saved into a failure; the list then stays
// as it was.
async function loadRoster(): Promise<Profile[] | null> {
  try {
    return await DataStore.listActiveRoster();
  } catch {
    return null;
  }
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [ready, setReady] = useState(false);
  const [profiles, setProfiles] = useState<Profile[]>([]);
  const [user, setUser] = useState<Profile | null>(null);
  // Answers that arrive after the provider is gone are dropped.
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    let current = true;
    void (async () => {
      try {
        await DataStore.seedRosterIfEmpty();
      } catch {
        // Without the samples the sign-in screen still offers what the roster holds.
      }
      if (!current) return;
      const roster = (await loadRoster()) ?? [];
      if (!current) return;
      const restored = restoreSessionUser(readSessionRecord(), roster);
      if (restored.forgetSession) clearSessionRecord();
      setProfiles(roster);
      setUser(restored.user);
      setReady(true);
    })();
    return () => {
      current = false;
      mounted.current = false;
    };
  }, []);

  const refreshProfiles = useCallback(async (): Promise<void> => {
    const roster = await loadRoster();
    if (roster !== null && mounted.current) setProfiles(roster);
  }, []);

  const login = useCallback(async (profileId: string, pin: string): Promise<boolean> => {
    const profile = await signInWithPin(profileId, pin, DataStore);
    if (profile === null || !mounted.current) return false;
    writeSessionRecord({ kind: "profile", profileId: profile.id });
    setUser(profile);
    return true;
  }, []);

  const loginAsGuest = useCallback((): void => {
    writeSessionRecord({ kind: "guest" });
    setUser(newGuestProfile());
  }, []);

  const logout = useCallback((): void => {
    clearSessionRecord();
    setUser(null);
  }, []);

  const isGuest = isGuestProfile(user);

  const upsertProfile = useCallback(
    async (draft: ProfileDraft, options: ProfileSaveOptions = {}): Promise<OperationResult> => {
      const outcome = await saveProfileAs({ user, isGuest }, draft, options, DataStore);
      if (!outcome.ok) return outcome;
      await refreshProfiles();
      // The signed-in person sees a new name or initials at once.
      if (mounted.current) setUser((current) => (current?.id === outcome.saved.id ? outcome.saved : current));
      return { ok: true };
    },
    [user, isGuest, refreshProfiles],
  );

  const deleteProfile = useCallback(
    async (id: string): Promise<OperationResult> => {
      const result = await removeProfileAs({ user, isGuest }, id, DataStore);
      if (result.ok) await refreshProfiles();
      return result;
    },
    [user, isGuest, refreshProfiles],
  );

  const canEditProfile = useCallback(
    (target: Pick<Profile, "id"> | null | undefined): boolean => userCanEditProfile(user, target),
    [user],
  );

  const value = useMemo<AuthState>(
    () => ({
      ready,
      profiles,
      user,
      isAdmin: user?.isAdmin ?? false,
      isGuest,
      login,
      loginAsGuest,
      logout,
      refreshProfiles,
      upsertProfile,
      deleteProfile,
      canEditProfile,
    }),
    [
      ready,
      profiles,
      user,
      isGuest,
      login,
      loginAsGuest,
      logout,
      refreshProfiles,
      upsertProfile,
      deleteProfile,
      canEditProfile,
    ],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState {
  const value = useContext(AuthContext);
  if (value === null) throw new Error("useAuth must be used within AuthProvider");
  return value;
}
