// The firm roster and each person's own profile. Administrators manage
// everyone; attorneys see the roster but edit only themselves; everyone else
// sees only their own form. The rules that decide a save live in the sign-in
// state; this screen shows its answers.
import { useEffect } from "react";
import { canManageRoster } from "../../data/permissions";
import { useAuth } from "../auth/AuthProvider";
import { Button } from "../shared/Button";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { queueTelemetryEvent, recordAction } from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { ProfileForm } from "./ProfileForm";
import { ProfileRoster } from "./ProfileRoster";
import { profileFormHeading, profileFormPlaceholder, profileLead } from "./profileRules";
import { PROFILE_SCREEN_TEXTS } from "./profileTexts";
import { useProfileEditing } from "./useProfileEditing";
import "./profileScreen.css";

export function ProfileScreen() {
  const auth = useAuth();
  const { user, isGuest, isAdmin, profiles } = auth;
  const managesRoster = canManageRoster(user, isGuest);
  const editing = useProfileEditing();
  const { selection, removal } = editing;

  useEffect(() => {
    queueTelemetryEvent({ kind: "admin_page_opened", page: "profiles" });
  }, []);

  const formHeading = profileFormHeading(selection, managesRoster);
  const placeholder = profileFormPlaceholder(selection, { isGuest, managesRoster }, editing.mayEditSelection);

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar
        backTo="/"
        breadcrumbs={[{ label: "Home", to: "/" }, { label: "Profile Management" }]}
        actions={
          <Button
            size="small"
            className="btn-text"
            onClick={() => {
              recordAction("profile_logout");
              auth.logout();
            }}
          >
            Sign out
          </Button>
        }
      />
      <main className="screen profile-screen" id="main-content" data-screen="profiles" tabIndex={-1}>
        <header className="profile-header">
          <h1>{managesRoster ? "Profile Management" : "Your profile"}</h1>
          <p className="screen-lead">{profileLead({ isGuest, isAdmin, managesRoster })}</p>
        </header>
        {isGuest ? (
          <p className="status-banner status-warn" role="status">
            {PROFILE_SCREEN_TEXTS.guestBanner}
          </p>
        ) : null}
        <div className={managesRoster ? "profile-layout" : "profile-layout profile-layout--single"}>
          {managesRoster ? (
            <ProfileRoster
              profiles={profiles}
              selectedId={selection.kind === "profile" ? selection.id : null}
              canEdit={auth.canEditProfile}
              onAdd={isAdmin && !isGuest ? editing.selectNew : null}
              onSelect={editing.selectProfile}
            />
          ) : null}
          <section className="profile-form-column" aria-label={formHeading}>
            <h2>{formHeading}</h2>
            {placeholder !== null ? (
              <p className="profile-placeholder">{placeholder}</p>
            ) : (
              <ProfileForm
                form={editing.form}
                error={editing.error}
                isNew={selection.kind === "new"}
                showsAdminChoice={isAdmin}
                saving={editing.saving}
                removal={
                  editing.canRemoveSelection
                    ? { removing: editing.removing, onRemove: editing.askRemoval }
                    : null
                }
                onChange={editing.updateForm}
                onSubmit={(event) => void editing.save(event)}
                onCancel={editing.clearSelection}
              />
            )}
          </section>
        </div>
      </main>
      <ConfirmDialog
        open={removal?.open ?? false}
        variant="danger"
        title="Remove profile"
        message={`Remove ${removal?.profile.name ?? ""} from the roster? They will no longer be able to sign in.`}
        confirmLabel="Remove"
        cancelLabel="Cancel"
        onConfirm={() => void editing.confirmRemoval()}
        onCancel={editing.cancelRemoval}
      />
    </>
  );
}
